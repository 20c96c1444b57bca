#pragma once
// Events into pages: the short texts sent into a page as the DOM event "quib-command", the relay
// that sends player commands to the window that plays, and the media keys. (The calls the other
// way, from a page to the program, are the command table's, in commands/.)
#include "framework/app.hpp"

#include <string>

namespace quib {

// Hands the page one command; never waits for the page and never fails.
void dispatch_page_command(const fw::Window& window, const std::string& text);
// The script that dispatches the command in the page.
std::string page_command_script(const std::string& text);
// Sends a player command to the player window, or queues it and opens the main window.
void relay_player_command(const fw::App& app, const std::string& text);
// Registers the five media keys when wanted, removes them otherwise; always true.
bool apply_media_keys(const fw::App& app, bool wanted);
void handle_media_shortcut(const fw::App& app, const std::string& key, bool pressed);

} // namespace quib
