#include "main/commands/json_reader.hpp"

#include <gtest/gtest.h>

namespace quib::commands {
namespace {

struct DuplicateCase {
    const char* payload;
    std::set<std::string> duplicates;
};

// The list of repeated keys names members of the final tree only: a member inside a value that a
// later repeat of its key replaced is gone with that value.
TEST(ParsePayload, RepeatedKeysAgreeWithTheFinalTree) {
    const DuplicateCase cases[] = {
        {R"({"a":1,"a":2})", {"/a"}},
        {R"({"a":{"b":1,"b":2},"a":3})", {"/a"}},
        {R"({"a":{"b":1,"b":2},"a":{"c":1}})", {"/a"}},
        {R"({"a":{"b":1,"b":2},"ab":{"b":1,"b":2},"a":0})", {"/a", "/ab/b"}},
        {R"({"s":{"titlm":"ja","":{"title":"ja","title":"b"},"x":2,"":"b"},"x":2,"x":2})", {"/s/", "/x"}},
    };
    for (const auto& c : cases) {
        auto parsed = parse_payload(c.payload);
        ASSERT_TRUE(parsed.has_value()) << c.payload;
        EXPECT_EQ(parsed->duplicates, c.duplicates) << c.payload;
        for (const auto& pointer : parsed->duplicates)
            EXPECT_TRUE(parsed->value.contains(Json::json_pointer(pointer))) << c.payload << " " << pointer;
    }
}

} // namespace
} // namespace quib::commands
