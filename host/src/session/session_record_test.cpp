/*
 * Tests the session record codec: decode_session_text against a table of refused texts, each
 * matched by a fragment of its error, then accepted range ends, values built in code, the
 * encoder's exact output and utf16_length. RefusedText is a parameterized suite; the name
 * generator and PrintTo both use Refused::name, so a failing case is reported by its name rather
 * than by its text.
 */
#include "session/session_record.h"

#include <gtest/gtest.h>

namespace orvelle {
namespace {

using strict_json::DecodeError;

// A valid record used as the known-good value for round trips.
const Session kAlice{"tok-1", "alice@example.com", "c2FsdA==", 600000};

struct Refused {
  const char* name;
  std::string text;
  std::string error;  // expected error text, or a part of it
};

// gtest calls this to print a parameter; printing the name keeps record text out of test output.
void PrintTo(const Refused& refused, std::ostream* out) { *out << refused.name; }

class RefusedText : public testing::TestWithParam<Refused> {};

// A successful decode reaches FAIL(); a DecodeError passes only if its text holds the expected
// fragment.
TEST_P(RefusedText, FailsWithTextNamingFieldAndProblem) {
  try {
    decode_session_text(GetParam().text);
    FAIL() << "decoded " << GetParam().text;
  } catch (const DecodeError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().error), std::string::npos) << e.what();
  }
}

// Valid first three fields, so each count case differs only in kdfIterations.
const std::string kHead = R"({"token":"t","email":"e","salt":"s",)";

// Several cases match only the common prefix "must be an integer" and leave the printed number
// unchecked; minus_zero expects -0 to be shown as -0.0.
INSTANTIATE_TEST_SUITE_P(
    Session, RefusedText,
    testing::Values(
        Refused{"missing_salt", R"({"token":"t","email":"e","kdfIterations":1})",
                "missing field `salt`"},
        Refused{"missing_iterations", R"({"token":"t","email":"e","salt":"s"})",
                "missing field `kdfIterations`"},
        Refused{"duplicate_token",
                R"({"token":"a","token":"b","email":"e","salt":"s","kdfIterations":1})",
                "duplicate field `token`"},
        Refused{"duplicate_iterations", kHead + R"("kdfIterations":1,"kdfIterations":2})",
                "duplicate field `kdfIterations`"},
        Refused{"negative", kHead + R"("kdfIterations":-1})",
                "field `kdfIterations` must be an integer from 0 to 4294967295, found -1"},
        Refused{"minus_zero", kHead + R"("kdfIterations":-0})", "found -0.0"},
        Refused{"too_large", kHead + R"("kdfIterations":4294967296})", "found 4294967296"},
        Refused{"beyond_64_bits", kHead + R"("kdfIterations":184467440737095516160})",
                "field `kdfIterations` must be an integer"},
        Refused{"fraction", kHead + R"("kdfIterations":600000.5})", "found 600000.5"},
        Refused{"zero_fraction", kHead + R"("kdfIterations":600000.0})",
                "field `kdfIterations` must be an integer"},
        Refused{"exponent", kHead + R"("kdfIterations":6e5})",
                "field `kdfIterations` must be an integer"},
        Refused{"string_count", kHead + R"("kdfIterations":"600000"})", "found a string"},
        Refused{"null_count", kHead + R"("kdfIterations":null})", "found null"},
        Refused{"number_token", R"({"token":1,"email":"e","salt":"s","kdfIterations":1})",
                "field `token` must be a string, found a number"},
        Refused{"array", R"([1,2])", "expected an object, found an array"},
        Refused{"trailing_text", kHead + R"("kdfIterations":1} x)", "not valid JSON"},
        Refused{"two_objects", kHead + R"("kdfIterations":1}{})", "not valid JSON"},
        Refused{"byte_order_mark", "\xEF\xBB\xBF" + kHead + R"("kdfIterations":1})",
                "byte-order mark"},
        Refused{"comment", kHead + R"("kdfIterations":1} // x)", "not valid JSON"},
        Refused{"empty", "", "not valid JSON"},
        Refused{"invalid_utf8",
                R"({"token":")"
                "\xFF"
                R"(","email":"e","salt":"s","kdfIterations":1})",
                "not valid JSON"}),
    [](const auto& info) { return std::string(info.param.name); });

// The input stops inside the token string; the error must not quote the text it failed on.
TEST(SessionText, ErrorNeverRepeatsTheTextItFailedOn) {
  try {
    decode_session_text(R"({"token":"secret-token-value)");
    FAIL();
  } catch (const DecodeError& e) {
    EXPECT_EQ(std::string(e.what()).find("secret-token-value"), std::string::npos) << e.what();
  }
}

TEST(SessionText, AcceptsRangeEndsWhiteSpaceAndIgnoresOtherKeys) {
  struct Case {
    std::string text;
    std::uint32_t iterations;
  };
  // 0 and 4294967295 are the two ends of the accepted range; the third case surrounds the object
  // with all four JSON white-space characters and adds a nested unknown key that is skipped.
  for (const Case& c : {
           Case{kHead + R"("kdfIterations":0})", 0},
           Case{kHead + R"("kdfIterations":4294967295})", 4294967295u},
           Case{" \t\r\n" + kHead + R"("kdfIterations":7,"extra":{"deep":[1,{"a":2}]}} )" + "\n",
                7},
       }) {
    EXPECT_EQ(decode_session_text(c.text), (Session{"t", "e", "s", c.iterations})) << c.text;
  }
}

// The bad counts are built as json values rather than parsed, so they test the type checks
// directly: a float, a negative integer and a boolean.
TEST(SessionValue, RefusesFloatsAndNegativesBuiltAsValues) {
  nlohmann::json record = session_to_json(kAlice);
  EXPECT_EQ(decode_session(record), kAlice);
  for (nlohmann::json bad : {nlohmann::json(600000.0), nlohmann::json(-1), nlohmann::json(true)}) {
    record["kdfIterations"] = bad;
    EXPECT_THROW(decode_session(record), DecodeError) << bad;
  }
  record["kdfIterations"] = std::int64_t{5};  // a signed but non-negative integer is fine
  EXPECT_EQ(decode_session(record).kdf_iterations, 5u);
}

TEST(SessionEncoding, IsCompactOrderedAndEscapedOnlyWhereJsonRequires) {
  // The quote, backslash, newline and control byte must be escaped; the non-ASCII email and the
  // slash, plus and equals signs in the salt stay as written.
  const Session session{"a\"b\\c\n\x01", "zoë@例え.jp", "s/+=", 600000};
  const std::string text = encode_session(session);
  EXPECT_EQ(
      text,
      R"({"token":"a\"b\\c\n\u0001","email":"zoë@例え.jp","salt":"s/+=","kdfIterations":600000})");
  // Decoding the encoder's output gives back the same Session.
  EXPECT_EQ(decode_session_text(text), session);
}

TEST(Utf16Length, CountsCharactersOutsideTheBmpTwice) {
  // Empty text counts zero, since the loop never runs.
  EXPECT_EQ(utf16_length(""), 0u);
  EXPECT_EQ(utf16_length("abc"), 3u);
  EXPECT_EQ(utf16_length("é€"), 2u);  // two and three UTF-8 bytes, one unit each
  EXPECT_EQ(utf16_length("😀x"), 3u);  // a surrogate pair plus one
}

}  // namespace
}  // namespace orvelle
