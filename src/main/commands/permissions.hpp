#pragma once
// The command permission table, fixed at build time: the program's 21 commands and the windows
// that may call them, from pages under LOCAL_ORIGIN only. Nothing else is granted.
#include "framework/invoke.hpp"

#include <string>
#include <vector>

namespace quib {

struct CommandPermission {
    std::string identifier;
    std::vector<std::string> allow;
    std::vector<std::string> deny;
};

// The application's own manifest: "allow-" and "deny-" for each of its 23 command names.
const std::vector<CommandPermission>& own_permissions();
// The resolved table that the invoke channel checks.
const fw::CommandPermissions& command_permissions();

} // namespace quib
