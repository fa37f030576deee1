// The bridge decides whether an HTTP body can travel as a JSON string with is_valid_utf8; on Linux
// GLib's validator is the reference it must agree with.
#include <glib.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/utf8.h"

namespace orvelle {
namespace {

bool glib_valid(const std::string& bytes) {
  return g_utf8_validate_len(bytes.data(), bytes.size(), nullptr);
}

TEST(Utf8, EdgeCasesAgreeWithGlib) {
  const std::string cases[] = {
      "",
      "plain ASCII",
      "caf\xC3\xA9",           // é
      "caf\xE9",               // Latin-1 é
      "\xE2\x82\xAC",          // €
      "\xF0\x9F\x94\x91",      // 🔑
      "\xC0\xAF",              // overlong '/'
      "\xE0\x80\xAF",          // overlong, three bytes
      "\xF0\x80\x80\xAF",      // overlong, four bytes
      "\xED\xA0\x80",          // a surrogate
      "\xF4\x90\x80\x80",      // above U+10FFFF
      "\xF5\x80\x80\x80",      // lead byte never used
      "\xE2\x82",              // cut short
      "\x80",                  // lone continuation
      std::string("a\0b", 3),  // NUL
      "\xEF\xBB\xBF{}",        // byte-order mark
  };
  for (const std::string& bytes : cases) {
    EXPECT_EQ(is_valid_utf8(bytes), glib_valid(bytes)) << testing::PrintToString(bytes);
  }
}

TEST(Utf8, RandomBytesAgreeWithGlib) {
  std::mt19937 random(20261216);
  // Mostly high bytes, so that multi-byte sequences, valid and broken, are common.
  std::uniform_int_distribution<int> byte(0x60, 0xFF), length(0, 12);
  for (int round = 0; round < 200000; ++round) {
    std::string bytes(static_cast<std::size_t>(length(random)), '\0');
    for (char& c : bytes) c = static_cast<char>(byte(random));
    ASSERT_EQ(is_valid_utf8(bytes), glib_valid(bytes)) << testing::PrintToString(bytes);
  }
}

}  // namespace
}  // namespace orvelle
