// The settings file ("desktop.json"), which anything with the user's rights may have written.
#include "main/settings.hpp"

#include "check.hpp"

using namespace quib;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto settings = read_settings(fuzz::text_of(data, size));
    if (!settings) {
        FUZZ_CHECK(!settings.error().message.empty());
        return 0;
    }
    // What is written reads back as the same settings, and writing is stable.
    const std::string written = write_settings(*settings);
    auto again = read_settings(written);
    FUZZ_CHECK_MSG(again.has_value(), written);
    FUZZ_CHECK_MSG(*again == *settings, written);
    FUZZ_CHECK(write_settings(*again) == written);
    return 0;
}
