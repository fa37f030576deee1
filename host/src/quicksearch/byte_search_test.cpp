#include "quicksearch/byte_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace orvelle {
namespace {

TEST(FindBytes, AgreesWithStringFindAtEveryLengthAndOffset) {
  // A small alphabet makes partial matches, first-and-last-byte candidates that fail, and
  // matches straddling the sixteen-byte blocks common.
  std::mt19937 random(7);
  auto text_of = [&](std::size_t length) {
    std::string s(length, ' ');
    for (char& c : s) c = "abc\xC3\xA9"[random() % 5];
    return s;
  };
  for (int round = 0; round < 3000; ++round) {
    const std::string text = text_of(random() % 80);
    const std::string needle = text_of(1 + random() % 6);
    const std::size_t from = random() % (text.size() + 2);
    EXPECT_EQ(find_bytes(text, needle, from), std::string_view(text).find(needle, from))
        << text << " / " << needle << " from " << from;
  }
}

TEST(FindBytes, EdgeCases) {
  struct Case {
    std::string text, needle;
    std::size_t from, at;
  };
  const auto npos = std::string_view::npos;
  const std::string long_text = std::string(40, 'x') + "needle" + std::string(3, 'x');
  for (const Case& c : {
           Case{"", "a", 0, npos}, Case{"abc", "", 1, 1}, Case{"abc", "abcd", 0, npos},
           Case{"abc", "abc", 0, 0}, Case{"abc", "c", 0, 2}, Case{"abc", "a", 4, npos},
           Case{long_text, "needle", 0, 40}, Case{long_text, "needle", 41, npos},
           Case{long_text, "xxx", 44, 46},  // only in the tail after the last full block
       }) {
    EXPECT_EQ(find_bytes(c.text, c.needle, c.from), c.at) << c.text << " / " << c.needle;
  }
}

}  // namespace
}  // namespace orvelle
