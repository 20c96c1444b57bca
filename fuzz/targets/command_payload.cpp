// The JSON reader of page-command payloads: its own tree builder over the SAX events, which must
// see every key (duplicates included) and keep the key order the page sent.
#include "check.hpp"
#include "main/commands/json_reader.hpp"

#include <cmath>

using namespace quib::commands;

namespace {

// Doubles outside the range parse to infinity, which JSON cannot write back; such a tree has no
// text form to compare.
bool all_finite(const Json& j) {
    if (j.is_number_float())
        return std::isfinite(j.get<double>());
    if (j.is_structured())
        for (const auto& child : j)
            if (!all_finite(child))
                return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = quib::fuzz::text_of(data, size);
    auto parsed = parse_payload(text);
    if (!parsed) {
        FUZZ_CHECK_MSG(parsed.error().message.starts_with("expected value at line "), parsed.error().message);
        return 0;
    }
    // The reader accepts what nlohmann accepts, and builds the same tree when no key repeats (a
    // repeated key keeps its last value in both).
    const Json reference = Json::parse(text, nullptr, false);
    FUZZ_CHECK(!reference.is_discarded());
    FUZZ_CHECK(reference == parsed->value);

    // Every remembered duplicate names a member of the tree.
    for (const auto& pointer : parsed->duplicates) {
        FUZZ_CHECK_MSG(!pointer.empty(), pointer);
        FUZZ_CHECK_MSG(parsed->value.contains(Json::json_pointer(pointer)), pointer);
    }

    // Written out and read again, the tree is the same and has no duplicates left.
    if (all_finite(parsed->value)) {
        const std::string dumped = parsed->value.dump();
        auto again = parse_payload(dumped);
        FUZZ_CHECK_MSG(again.has_value(), dumped);
        FUZZ_CHECK_MSG(again->value == parsed->value, dumped);
        FUZZ_CHECK_MSG(again->duplicates.empty(), dumped);
        FUZZ_CHECK(again->value.dump() == dumped);
    }

    // The failure descriptions of every value in the tree.
    auto describe = [](const Json& j) {
        const std::string d = describe_value(j);
        FUZZ_CHECK(!d.empty());
        (void)read_string(j);
        (void)read_bool(j);
        (void)read_f64(j);
    };
    describe(parsed->value);
    if (parsed->value.is_structured())
        for (const auto& child : parsed->value)
            describe(child);
    return 0;
}
