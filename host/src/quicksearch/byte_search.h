// Substring search over the index's one buffer of lowered text.
#pragma once

#include <cstddef>
#include <string_view>

namespace orvelle {

// The offset of the first occurrence of needle in text at or after from, or npos. Same answer
// as std::string_view::find; faster on long texts.
std::size_t find_bytes(std::string_view text, std::string_view needle, std::size_t from);

}  // namespace orvelle
