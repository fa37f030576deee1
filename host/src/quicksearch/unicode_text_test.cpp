#include "quicksearch/unicode_text.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

namespace orvelle {
namespace {

TEST(TrimWhiteSpace, RemovesExactlyTheWhiteSpaceCharactersAtBothEnds) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::string every_space =
      "\t\n\v\f\r \u0085\u00A0\u1680\u2000\u2001\u2005\u200A\u2028\u2029\u202F\u205F\u3000";
  for (const Case& c : {
           Case{"  git  ", "git"}, Case{"\u3000git\u3000", "git"}, Case{"\u00A0git\u00A0", "git"},
           Case{every_space + "a b" + every_space, "a b"},  // inner white space stays
           Case{"\u200Bgit\u200B", "\u200Bgit\u200B"},      // zero width space is not white space
           Case{"\uFEFFgit", "\uFEFFgit"},                  // nor is the byte-order mark
           Case{every_space, ""}, Case{"", ""},
           Case{"\xFF git \xFF", "\xFF git \xFF"},  // ill-formed bytes stop the trim, never crash
       }) {
    EXPECT_EQ(trim_white_space(c.in), c.out) << c.in;
  }
}

TEST(ToLowerFull, AppliesTheFullMappingWithFinalSigma) {
  struct Case {
    std::string in;
    std::string out;
  };
  for (const Case& c : {
           Case{"GitHub", "github"},
           Case{"ΟΔΟΣ", "οδος"},                // final sigma at the end of a word
           Case{"ΣΑΣ ΣΑΣ.", "σας σας."},        // and before a space or punctuation, not inside
           Case{"ΣΑ", "σα"},                    // a capital sigma starting a word stays medial
           Case{"İstanbul", "i\u0307stanbul"},  // one character becomes two
           Case{"ẞ", "ß"},
           Case{"ÅNGSTRÖM Ǆ", "ångström ǆ"},
           Case{"", ""},
       }) {
    EXPECT_EQ(to_lower_full(c.in), c.out) << c.in;
  }
}

TEST(ToLowerFull, AsciiShortcutAgreesWithIcuForEveryAsciiCharacter) {
  for (int c = 0; c < 0x80; ++c) {
    const std::string ascii(1, static_cast<char>(c));
    // The trailing "é" sends the same character through ICU's mapping.
    EXPECT_EQ(to_lower_full(ascii) + "é", to_lower_full(ascii + "É")) << c;
  }
}

TEST(ToLowerFull, IgnoresTheProcessLocale) {
  const icu::Locale before = icu::Locale::getDefault();
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale("tr"), status);
  ASSERT_TRUE(U_SUCCESS(status));
  EXPECT_EQ(to_lower_full("I"), "i");  // Turkish rules would give dotless ı
  icu::Locale::setDefault(before, status);
}

}  // namespace
}  // namespace orvelle
