#pragma once
// UTF-8 as outside input carries it: checked before it becomes page-facing text.
#include <string_view>

namespace quib {

// Well-formed UTF-8: no overlong forms, surrogates or values past U+10FFFF.
bool is_valid_utf8(std::string_view text);

} // namespace quib
