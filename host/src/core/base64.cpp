/*
 * Encodes and decodes standard padded base64 through a 64-character alphabet and a 256-entry
 * reverse table built at compile time. Encoding emits four characters per three bytes and pads the
 * last group with '='. Decoding refuses a length that is not a multiple of four, any byte outside
 * the alphabet, '=' anywhere but the end, and padding that hides non-zero bits.
 */
#include "core/base64.h"

#include <array>
#include <cstdint>

namespace orvelle {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte outside the alphabet maps to -1, '=' included, so the decoder must recognise padding
// before it consults the table.
constexpr std::array<int8_t, 256> make_reverse() {
  std::array<int8_t, 256> table{};
  for (auto& v : table) v = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = int8_t(i);
  return table;
}
constexpr auto kReverse = make_reverse();

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Whole three-byte groups only; the condition leaves one or two trailing bytes for the step
  // below.
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t n = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 |
                 uint8_t(bytes[i + 2]);
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  // A tail of two bytes gives three characters and one '=' (for example "hi" becomes "aGk="). A
  // tail of one byte gives two characters and "==".
  if (size_t rest = bytes.size() - i; rest) {
    uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
    if (rest == 2) n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int padding = 0;
    for (int j = 0; j < 4; ++j) {
      const unsigned char c = static_cast<unsigned char>(text[i + j]);
      // '=' is accepted only in the third or fourth place of the final quartet. Any character
      // after it is refused, so "AA=A" and "A=A=" both fail.
      if (c == '=' && last && j >= 2) {
        v[j] = 0;
        ++padding;
        continue;
      }
      if (padding || kReverse[c] < 0) return std::nullopt;  // data after '=' or a foreign char
      v[j] = kReverse[c];
    }
    const uint32_t n = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | v[3];
    // Canonical form only: the bits that padding hides must be zero.
    if ((padding == 1 && (n & 0xff)) || (padding == 2 && (n & 0xffff))) return std::nullopt;
    // Each '=' drops one output byte: no padding yields three bytes, "=" yields two and "=="
    // yields one.
    out += char(n >> 16);
    if (padding < 2) out += char((n >> 8) & 0xff);
    if (padding < 1) out += char(n & 0xff);
  }
  return out;
}

}  // namespace orvelle
