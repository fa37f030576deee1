/*
 * Checks that encoding and decoding agree with fixed pairs that cover each padding length and
 * non-ASCII bytes, and that decoding refuses non-canonical text.
 */
#include "core/base64.h"

#include <gtest/gtest.h>

namespace orvelle {
namespace {

TEST(Base64, RoundTripsEveryPaddingLength) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\0\xff\x10", 3), "AP8Q"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(base64_encode(bytes), text);
    EXPECT_EQ(base64_decode(text), bytes) << text;
  }
}

TEST(Base64, RefusesWhatIsNotCanonicalStandardBase64) {
  // The cases cover missing or misplaced padding, white space, URL-safe letters, text after
  // padding and nonzero unused bits.
  for (const char* bad :
       {"Zg", "Zg=", "Zm9v\n", "Zm-v", "Zm_v", "Z===", "Zg==Zg==", "=Zg=", "Zh==", "Zm9=", " Zm9v"})
    EXPECT_FALSE(base64_decode(bad).has_value()) << bad;
}

}  // namespace
}  // namespace orvelle
