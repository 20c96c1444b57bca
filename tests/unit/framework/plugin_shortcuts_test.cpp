/*
 * Checks the table that translates media key names into X keysym names and back; a name outside
 * the table gives an empty result in both directions.
 */
#include "framework/gtk/plugin_shortcuts.hpp"

#include <gtest/gtest.h>

namespace quib::fw::gtk {
namespace {

TEST(MediaKeyNames, MapToTheirKeysymsAndBack) {
    const std::pair<std::string_view, std::string_view> table[] = {
        {"MediaPlayPause", "XF86AudioPlay"},     {"MediaTrackNext", "XF86AudioNext"},
        {"MediaTrackPrevious", "XF86AudioPrev"}, {"MediaFastForward", "XF86AudioForward"},
        {"MediaRewind", "XF86AudioRewind"},
    };
    for (const auto& [key, keysym] : table) {
        SCOPED_TRACE(std::string(key));
        EXPECT_EQ(keysym_for_key(key), keysym);
        EXPECT_EQ(key_for_keysym(keysym), key);
    }
}

TEST(MediaKeyNames, UnknownNamesHaveNoKeysym) {
    // Matching is exact: another case, a trailing blank or a keysym name passed as a key finds
    // nothing.
    for (std::string_view key : {"", "MediaStop", "mediaplaypause", "XF86AudioPlay", "MediaPlayPause "})
        EXPECT_EQ(keysym_for_key(key), std::nullopt) << key;
    EXPECT_EQ(key_for_keysym("XF86AudioStop"), std::nullopt);
}

} // namespace
} // namespace quib::fw::gtk
