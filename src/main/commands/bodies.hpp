#pragma once
// The bodies of the page commands. Each runs after its arguments were decoded and its guard
// passed; its arguments come in the order of its row in the command table.
#include "main/commands/command_table.hpp"

namespace quib::commands {

Answer settings_body(const Call& call, const Args& args);
Answer update_settings_body(const Call& call, const Args& args); // patch
Answer now_playing_body(const Call& call, const Args& args);     // state
Answer open_external_body(const Call& call, const Args& args);   // url
Answer accessibility_body(const Call& call, const Args& args);
Answer window_idle_body(const Call& call, const Args& args); // idle
Answer install_title_bar_body(const Call& call, const Args& args);
Answer popup_app_menu_body(const Call& call, const Args& args); // x, y
Answer tray_state_body(const Call& call, const Args& args);     // onState
Answer tray_command_body(const Call& call, const Args& args);   // command
Answer tray_resize_body(const Call& call, const Args& args);    // height
Answer cast_devices_body(const Call& call, const Args& args);   // onDevices
Answer cast_stop_discovery_body(const Call& call, const Args& args);
Answer cast_disconnect_body(const Call& call, const Args& args);
Answer floating_body(const Call& call, const Args& args);                              // action, roomId
Answer window_action_body(const Call& call, const Args& args);                         // action
Answer window_theme_body(const Call& call, const Args& args);                          // dark
void popup_menu_body(const Call& call, const Args& args, fw::Responder responder);     // items, at
void desktop_update_body(const Call& call, const Args& args, fw::Responder responder); // action, onState
void cast_connect_body(const Call& call, const Args& args, fw::Responder responder);   // deviceId, onEvent
void cast_send_body(const Call& call, const Args& args, fw::Responder responder);      // message

} // namespace quib::commands
