/*
 * Trims Unicode White_Space from both ends of UTF-8 text by walking its code points with ICU's
 * macros. Lowercases with the full mapping, either by a plain A–Z fold when every byte is ASCII or
 * through ICU's root locale otherwise.
 */
#include "quicksearch/unicode_text.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <stdexcept>

namespace orvelle {

std::string_view trim_white_space(std::string_view utf8) {
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto length = static_cast<int32_t>(utf8.size());
  int32_t begin = 0;
  while (begin < length) {
    int32_t next = begin;
    UChar32 c;
    // On an ill-formed byte c is negative, so the scan stops there and the byte is kept: "\xFF git
    // " comes back unchanged at the front.
    U8_NEXT(s, next, length, c);
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
    begin = next;
  }
  int32_t end = length;
  while (end > begin) {
    int32_t previous = end;
    UChar32 c;
    // Steps back no further than begin, so the two scans never cross; text made only of white
    // space gives begin == length and an empty result.
    U8_PREV(s, begin, previous, c);
    if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
    end = previous;
  }
  // The result points into the caller's text, which must outlive it.
  return utf8.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::string to_lower_full(std::string_view utf8) {
  // ASCII text has no context-dependent or multi-character mappings: A-Z is all there is to do.
  if (std::all_of(utf8.begin(), utf8.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string lowered(utf8);
    for (char& c : lowered)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered;
  }
  std::string lowered;
  // Only a hint: output can be longer, since "İ" (2 bytes) lowers to "i̇" (3 bytes).
  lowered.reserve(utf8.size());
  icu::StringByteSink<std::string> sink(&lowered);
  UErrorCode status = U_ZERO_ERROR;
  // "" is the root locale: no Turkish or Lithuanian rules, whatever the user's locale is.
  icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())),
                            sink, nullptr, status);
  // A failure is thrown with ICU's error name rather than returning a partly lowered string.
  if (U_FAILURE(status))
    throw std::runtime_error(std::string("lower-casing failed: ") + u_errorName(status));
  return lowered;
}

}  // namespace orvelle
