#include "common/files.hpp"
#include "framework/shared/window_state.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quib::fw {
namespace {

namespace fs = std::filesystem;

const WindowStateRecord sample{1280, 800, -1920, 35, 100, 200, true, false, false, true};

std::string record_json() {
    // A valid record in which a test swaps one value.
    std::string base = R"({"width":1280,"height":800,"x":-1920,"y":35,"prev_x":100,"prev_y":200,)"
                       R"("maximized":true,"visible":false,"decorated":false,"fullscreen":true})";
    return base;
}

TEST(WindowStateStore, WritesEachRecordWithItsKeysInTheFixedOrder) {
    WindowStateStore store;
    store.put("main", sample);
    EXPECT_EQ(store.to_json(), R"({"main":)" + record_json() + "}");
}

TEST(WindowStateStore, RoundTripsThroughItsFile) {
    std::string dir = (fs::path(::testing::TempDir()) / "quib-ws-XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    const fs::path file = fs::path(dir) / "nested" / ".window-state.json";

    auto store = WindowStateStore::load(file);
    EXPECT_TRUE(store.records().empty());
    store.put("main", sample);
    store.put("floating", WindowStateRecord{4294967295u, 0, 2147483647, -2147483647 - 1, 0, 0});
    ASSERT_TRUE(store.save());

    auto again = WindowStateStore::load(file);
    EXPECT_EQ(again.records(), store.records());
    EXPECT_EQ(again.get("main"), sample);
    EXPECT_EQ(again.get("tray"), std::nullopt);
    fs::remove_all(dir);
}

TEST(WindowStateStore, PutReplacesAndEraseRemoves) {
    WindowStateStore store;
    store.put("main", sample);
    store.put("main", WindowStateRecord{1, 2});
    EXPECT_EQ(store.get("main")->width, 1u);
    EXPECT_TRUE(store.erase("main"));
    EXPECT_FALSE(store.erase("main"));
    EXPECT_TRUE(store.records().empty());
}

TEST(WindowStateStore, BrokenFilesGiveAnEmptyStore) {
    for (const char* text : {"", "{", "[]", "null", "\"main\"", "42", "{\"main\":", "\xff\xfe", "{} {}",
                             R"({"main":{"width":1,}})"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(WindowStateStore::from_json(text).records().empty());
    }
    EXPECT_TRUE(WindowStateStore::load("/nonexistent/dir/.window-state.json").records().empty());
}

TEST(WindowStateStore, DropsUntrustworthyRecordsAndKeepsTheOthers) {
    const std::pair<const char*, std::string> bad[] = {
        {"negative width", R"("width":-1)"},        {"width beyond 32 bits", R"("width":4294967296)"},
        {"fractional height", R"("height":800.5)"}, {"size as text", R"("height":"800")"},
        {"x beyond 32 bits", R"("x":2147483648)"},  {"y below 32 bits", R"("y":-2147483649)"},
        {"prev_x as boolean", R"("prev_x":true)"},  {"flag as number", R"("maximized":1)"},
        {"flag as text", R"("fullscreen":"true")"}, {"flag as null", R"("visible":null)"},
    };
    for (const auto& [what, field] : bad) {
        SCOPED_TRACE(what);
        // Swap the named key's value into an otherwise valid record.
        std::string record = record_json();
        std::string key = field.substr(0, field.find(':') + 1);
        auto at = record.find(key);
        ASSERT_NE(at, std::string::npos);
        auto end = record.find_first_of(",}", at);
        record.replace(at, end - at, field);
        auto store =
            WindowStateStore::from_json(R"({"main":)" + record_json() + R"(,"floating":)" + record + "}");
        EXPECT_EQ(store.get("floating"), std::nullopt);
        EXPECT_EQ(store.get("main"), sample);
    }
}

TEST(WindowStateStore, PartialRecordsAreDroppedAndUnknownKeysIgnored) {
    auto store = WindowStateStore::from_json(
        R"({"partial":{"width":10,"height":10},"scalar":5,"list":[1,2],)"
        R"("extra":{"width":1280,"height":800,"x":-1920,"y":35,"prev_x":100,"prev_y":200,"maximized":true,)"
        R"("visible":false,"decorated":false,"fullscreen":true,"zoom":2}})");
    EXPECT_EQ(store.records().size(), 1u);
    EXPECT_EQ(store.get("extra"), sample);
}

TEST(WindowStateStore, AcceptsTheEdgesOfTheNumberRanges) {
    auto store = WindowStateStore::from_json(
        R"({"w":{"width":4294967295,"height":0,"x":-2147483648,"y":2147483647,"prev_x":-0,"prev_y":0,)"
        R"("maximized":false,"visible":true,"decorated":true,"fullscreen":false}})");
    auto r = store.get("w");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->width, 4294967295u);
    EXPECT_EQ(r->x, -2147483647 - 1);
    EXPECT_EQ(r->y, 2147483647);
}

TEST(WindowStateStore, SaveWithoutAFileFails) {
    EXPECT_FALSE(WindowStateStore().save());
}

} // namespace
} // namespace quib::fw
