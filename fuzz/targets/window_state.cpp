// The window-state file: a map of window labels to records, read tolerantly.
#include "framework/shared/window_state.hpp"

#include "check.hpp"

using namespace quib;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto store = fw::WindowStateStore::from_json(fuzz::text_of(data, size));
    // Whatever was kept is written, and what is written reads back record for record.
    const std::string written = store.to_json();
    const auto again = fw::WindowStateStore::from_json(written);
    FUZZ_CHECK_MSG(again.records() == store.records(), written);
    FUZZ_CHECK(again.to_json() == written);
    for (const auto& [label, record] : store.records()) {
        auto got = store.get(label);
        FUZZ_CHECK(got && *got == record);
    }
    return 0;
}
