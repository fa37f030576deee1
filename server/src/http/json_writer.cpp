#include "http/json_writer.h"

#include <cstdint>
#include <cstring>

namespace orvelle::http {

namespace {

// How the byte needs handling inside a string literal: 0 as it is, 1 escaped, 2 the start of a
// UTF-8 sequence (or a stray byte) to check.
constexpr std::uint8_t byte_class(unsigned char c) {
  if (c < 0x20 || c == '"' || c == '\\') return 1;
  if (c >= 0x80) return 2;
  return 0;
}

struct ByteClasses {
  std::uint8_t of[256];
  constexpr ByteClasses() : of() {
    for (int c = 0; c < 256; ++c) of[c] = byte_class(static_cast<unsigned char>(c));
  }
};
constexpr ByteClasses kClasses;

void append_escaped(std::string& out, unsigned char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default: {
      static constexpr char kHex[] = "0123456789abcdef";
      char code[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xf]};
      out.append(code, sizeof code);
    }
  }
}

// The length of the well-formed UTF-8 sequence at `p` (2 to 4), or, negated, how many bytes
// form its longest ill-formed start (at least 1): those become one U+FFFD and reading goes on
// after them.
int utf8_sequence(const unsigned char* p, std::size_t available) {
  unsigned char lead = p[0];
  int length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // shorter forms are overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    if (static_cast<std::size_t>(i) >= available) return -i;
    unsigned char c = p[i];
    bool fits = i == 1 ? c >= low && c <= high : c >= 0x80 && c <= 0xBF;
    if (!fits) return -i;
  }
  return length;
}

// True when one of the eight bytes in `word` is anything but plain printable ASCII other than
// `"` and `\` (a false alarm only sends those bytes down the slow path). Sealed values are
// base64, so this skips nearly all of an item list eight bytes at a time.
bool needs_care(std::uint64_t word) {
  constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
  auto has_zero = [&](std::uint64_t x) { return (x - ones) & ~x & highs; };
  std::uint64_t below_space = (word - ones * 0x20) & ~word & highs;
  return (below_space | has_zero(word ^ (ones * '"')) | has_zero(word ^ (ones * '\\')) |
          (word & highs)) != 0;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size();
  std::size_t plain_from = 0;  // start of the run of bytes copied as they are
  std::size_t i = 0;
  while (i < n) {
    if (n - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (!needs_care(word)) {
        i += 8;
        continue;
      }
    }
    std::uint8_t cls = kClasses.of[p[i]];
    if (cls == 0) {
      ++i;
      continue;
    }
    if (cls == 2) {
      int length = utf8_sequence(p + i, n - i);
      if (length > 0) {
        i += static_cast<std::size_t>(length);
        continue;
      }
      out.append(text.data() + plain_from, i - plain_from);
      out += "\xEF\xBF\xBD";
      i += static_cast<std::size_t>(-length);
      plain_from = i;
      continue;
    }
    out.append(text.data() + plain_from, i - plain_from);
    append_escaped(out, p[i]);
    plain_from = ++i;
  }
  out.append(text.data() + plain_from, n - plain_from);
  out += '"';
}

}  // namespace orvelle::http
