#pragma once
// The command permission table that the invoke channel checks before a command handler sees a call.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quib::fw {

// One grant of the permission table: which windows, and which pages, may call a command.
struct CommandGrant {
    enum class Context {
        local,  // pages of the framework's own application protocol (this framework serves none)
        remote, // pages whose address matches `pattern`
    };
    Context context = Context::remote;
    // "scheme://host[:port]/path" where the path may end in "*" (any rest: path, query, fragment).
    std::string pattern;
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
};

struct CommandPermissions {
    std::map<std::string, std::vector<CommandGrant>, std::less<>> grants;

    // True when a grant of the command matches the calling window and page address.
    bool allows(std::string_view command, std::string_view window_label, std::string_view page_url) const;
    // The origins of the remote grants' patterns: pages on them get the page-side invoke interface.
    std::vector<std::string> remote_origins() const;
};

} // namespace quib::fw
