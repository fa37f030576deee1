// The two text operations of the quick search, done by ICU so they follow the Unicode data.
#pragma once

#include <string>
#include <string_view>

namespace orvelle {

// Removes every character with the Unicode White_Space property (tab, space, U+0085, U+00A0,
// U+2000..U+200A, U+3000, ...) from both ends. Inner white space stays; U+200B is not white space.
std::string_view trim_white_space(std::string_view utf8);

// Full Unicode lowercase mapping, locale-independent: one character may become several
// ("İ" becomes "i̇") and a final capital sigma becomes "ς".
std::string to_lower_full(std::string_view utf8);

}  // namespace orvelle
