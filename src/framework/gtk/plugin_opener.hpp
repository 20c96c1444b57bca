#pragma once
// Hands an address to the desktop's default handler (g_app_info_launch_default_for_uri), never
// through a shell, and does not wait for the launched program.
#include "common/result.hpp"
#include "framework/app.hpp"

#include <string>

namespace quib::fw::gtk {

class GioUrlOpener final : public UrlOpener {
public:
    [[nodiscard]] result<void> open_url(const std::string& url) override;
};

} // namespace quib::fw::gtk
