#pragma once

#include <string_view>

namespace orvelle {

// True when `bytes` is well-formed UTF-8 without NUL: no overlong forms, no surrogates, nothing
// above U+10FFFF. A JSON string can only carry such text unchanged.
bool is_valid_utf8(std::string_view bytes);

}  // namespace orvelle
