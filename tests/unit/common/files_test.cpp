#include "common/files.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quib {
namespace {

// The rename over a directory fails: the error says so, and the temporary file beside the target is
// gone.
TEST(WriteFileAtomic, AFailedRenameLeavesNoTemporaryFile) {
    char dir_template[] = "/tmp/quib-files-XXXXXX";
    ASSERT_NE(::mkdtemp(dir_template), nullptr);
    const std::filesystem::path dir = dir_template;
    const auto target = dir / "desktop.json";
    std::filesystem::create_directories(target / "occupied");

    auto written = write_file_atomic(target, "{}");
    ASSERT_FALSE(written.has_value());
    EXPECT_TRUE(written.error().message.starts_with("cannot replace " + target.string()))
        << written.error().message;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"desktop.json"});
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace quib
