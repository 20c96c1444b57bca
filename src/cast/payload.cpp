#include "cast/payload.hpp"

namespace quib::cast {
namespace {

using nlohmann::json;

// The parser reads a NUL byte as the end of its input and skips a leading byte-order mark, so a
// text with either would pass as JSON with something else in it.
bool plain_text(std::string_view text) {
    return text.find('\0') == std::string_view::npos && !text.starts_with("\xEF\xBB\xBF");
}

// The library's tree builder, stopped at the first value deeper than the limit.
class DepthLimitedBuilder {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    explicit DepthLimitedBuilder(json& out) : dom_(out, false) {}

    bool null() { return dom_.null(); }
    bool boolean(bool v) { return dom_.boolean(v); }
    bool number_integer(number_integer_t v) { return dom_.number_integer(v); }
    bool number_unsigned(number_unsigned_t v) { return dom_.number_unsigned(v); }
    bool number_float(number_float_t v, const string_t& s) { return dom_.number_float(v, s); }
    bool string(string_t& v) { return dom_.string(v); }
    bool binary(binary_t& v) { return dom_.binary(v); }
    bool key(string_t& k) { return dom_.key(k); }
    bool start_object(std::size_t n) { return enter() && dom_.start_object(n); }
    bool end_object() {
        --depth_;
        return dom_.end_object();
    }
    bool start_array(std::size_t n) { return enter() && dom_.start_array(n); }
    bool end_array() {
        --depth_;
        return dom_.end_array();
    }
    bool parse_error(std::size_t at, const std::string& token, const nlohmann::detail::exception& e) {
        return dom_.parse_error(at, token, e);
    }

    bool too_deep() const { return too_deep_; }

private:
    bool enter() {
        if (++depth_ <= max_payload_depth)
            return true;
        too_deep_ = true;
        return false;
    }

    nlohmann::detail::json_sax_dom_parser<json> dom_;
    std::size_t depth_ = 0;
    bool too_deep_ = false;
};

} // namespace

result<void> check_cast_message(std::string_view message) {
    if (message.size() > max_cast_message)
        return fail("Cast message too large");
    // Only tested: the text goes on as it is, so the check parses without building a tree.
    if (!plain_text(message) || !json::accept(message))
        return fail("Cast messages must be JSON");
    return {};
}

std::optional<json> parse_device_payload(std::string_view payload) {
    if (!plain_text(payload))
        return json(nullptr);
    json value;
    DepthLimitedBuilder builder(value);
    if (json::sax_parse(payload.begin(), payload.end(), &builder))
        return value;
    if (builder.too_deep())
        return std::nullopt;
    return json(nullptr);
}

} // namespace quib::cast
