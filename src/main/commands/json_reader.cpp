/*
 * Turns the text of a command payload into a JSON tree and words the failures that come from
 * reading it. parse_payload drives Builder through the library's SAX events; Builder fills the
 * caller's Payload and notes the JSON pointer of a key that its object already holds. Node later
 * walks that tree and rebuilds the same pointers, so both sides have to escape keys with
 * escape_pointer_token or the duplicate lookup misses. The read_ functions check a value's type
 * before taking it and describe a mismatch through describe_value.
 */
#include "main/commands/json_reader.hpp"

#include <cmath>
#include <cstdio>
#include <vector>

namespace quib::commands {
namespace {

// Works in one pass, so the "~" of a fresh "~1" is not escaped again: "a/b~c" becomes "a~1b~0c".
// Without it the key "a/b" and the member "b" of "a" would share the pointer "/a/b".
std::string escape_pointer_token(const std::string& key) {
    std::string out;
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

// Builds the tree itself so that it sees every key, duplicates included.
class Builder final : public nlohmann::json_sax<Json> {
public:
    explicit Builder(Payload& out) : out_(out) {}

    bool null() override { return put(Json(nullptr)); }
    bool boolean(bool v) override { return put(Json(v)); }
    bool number_integer(number_integer_t v) override { return put(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return put(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return put(Json(v)); }
    bool string(string_t& v) override { return put(Json(v)); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_array() override { return close(); }
    bool key(string_t& k) override {
        key_ = k;
        return true;
    }
    // Returning false stops the parse; the position is kept for the failure text.
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
        error_at_ = position;
        return false;
    }
    std::size_t error_at() const { return error_at_; }

private:
    struct Frame {
        // Stays valid while the frame is on the stack: new values go into the innermost open
        // container, so no container that holds an open one grows and moves it.
        Json* container;
        std::string pointer;
    };

    Json* place(Json value, std::string* pointer) {
        // An empty stack means the root value, whose pointer is the empty string.
        if (stack_.empty()) {
            out_.value = std::move(value);
            *pointer = "";
            return &out_.value;
        }
        Frame& top = stack_.back();
        if (top.container->is_array()) {
            *pointer = top.pointer + "/" + std::to_string(top.container->size());
            top.container->push_back(std::move(value));
            return &top.container->back();
        }
        *pointer = top.pointer + "/" + escape_pointer_token(key_);
        // In {"a":{"b":1,"b":2},"a":3} the second "b" records "/a/b"; the second "a" then records
        // "/a" and drops "/a/b", because that object is gone.
        if (top.container->contains(key_)) {
            out_.duplicates.insert(*pointer);
            // The members of the value being replaced go with it ('0' sorts right after '/').
            out_.duplicates.erase(out_.duplicates.lower_bound(*pointer + "/"),
                                  out_.duplicates.lower_bound(*pointer + "0"));
        }
        // A repeated key reuses its slot, so it keeps its first position and takes the last value.
        Json& slot = (*top.container)[key_];
        slot = std::move(value);
        return &slot;
    }
    bool put(Json value) {
        std::string pointer;
        place(std::move(value), &pointer);
        return true;
    }
    bool open(Json value) {
        std::string pointer;
        Json* slot = place(std::move(value), &pointer);
        // Pushed after place, which needs the parent on top of the stack to find the slot.
        stack_.push_back({slot, pointer});
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }

    Payload& out_;
    std::vector<Frame> stack_;
    // One string is enough despite nesting: a key's value is placed before another key is read.
    std::string key_;
    std::size_t error_at_ = 0;
};

std::string line_column(std::string_view text, std::size_t position) {
    std::size_t line = 1, column = 0;
    for (std::size_t i = 0; i < position && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + " column " + std::to_string(std::max<std::size_t>(column, 1));
}

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Takes the fewest digits that read back as the same double; 17 always suffice. 0.25 fails as
// "0.2" and stops at "0.25", while 5.0 gives "5" and gets ".0" so that it does not look like an
// integer.
std::string float_text(double v) {
    char buf[64];
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, v);
        if (std::strtod(buf, nullptr) == v)
            break;
    }
    std::string out = buf;
    if (out.find_first_of(".einn") == std::string::npos)
        out += ".0";
    return out;
}

} // namespace

[[nodiscard]] result<Payload> parse_payload(std::string_view text) {
    // The reader does not skip a byte-order mark, so neither does this one.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        return fail("expected value at line 1 column 1");
    Payload out;
    Builder builder(out);
    // The parse is strict by default, so text left over after the value is a failure as well.
    if (!Json::sax_parse(text.begin(), text.end(), &builder))
        return fail("expected value at " + line_column(text, builder.error_at()));
    return out;
}

// Throws when the key is absent or the value is not an object, so check first. The new node refers
// into the same payload, which must outlive it.
Node Node::member(const std::string& key) const {
    return Node{json.at(key), pointer + "/" + escape_pointer_token(key), payload};
}

Node Node::element(std::size_t index) const {
    return Node{json.at(index), pointer + "/" + std::to_string(index), payload};
}

bool Node::duplicated(const std::string& key) const {
    return payload.duplicates.count(pointer + "/" + escape_pointer_token(key)) > 0;
}

std::string describe_value(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    // The parser stores negative integers as signed and the others as unsigned; both read as
    // "integer" here, so the two cases differ just in the type they are fetched as.
    case Json::value_t::number_integer:
        return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned:
        return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float:
        return "floating point `" + float_text(value.get<double>()) + "`";
    case Json::value_t::string:
        return "string " + quoted(value.get_ref<const std::string&>());
    case Json::value_t::array:
        return "sequence";
    case Json::value_t::object:
        return "map";
    default:
        return "value";
    }
}

// Two names are joined with "or"; three give "expected one of `a`, `b`, `c`".
std::string unknown_variant(std::string_view name, std::initializer_list<std::string_view> variants) {
    std::string out = "unknown variant `" + std::string(name) + "`, expected ";
    if (variants.size() == 1)
        return out + "`" + std::string(*variants.begin()) + "`";
    if (variants.size() == 2)
        return out + "`" + std::string(*variants.begin()) + "` or `" + std::string(*(variants.begin() + 1)) +
               "`";
    out += "one of ";
    bool first = true;
    for (auto v : variants) {
        if (!first)
            out += ", ";
        first = false;
        out += "`" + std::string(v) + "`";
    }
    return out;
}

[[nodiscard]] result<std::string> read_string(const Json& value) {
    if (!value.is_string())
        return fail(invalid_type(value, "a string"));
    return value.get<std::string>();
}

[[nodiscard]] result<bool> read_bool(const Json& value) {
    if (!value.is_boolean())
        return fail(invalid_type(value, "a boolean"));
    return value.get<bool>();
}

// Integers pass too, so 5 is read as 5.0, but the string "5" is refused.
[[nodiscard]] result<double> read_f64(const Json& value) {
    if (!value.is_number())
        return fail(invalid_type(value, "f64"));
    return value.get<double>();
}

} // namespace quib::commands
