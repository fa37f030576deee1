// The JSON writer used for large answers: its text must be exactly what the tree gives for the
// same values, since clients have always parsed the tree's text.
#include "http/json_writer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

namespace orvelle::testing {
namespace {

std::string written(std::string_view text) {
  std::string out;
  http::append_json_string(out, text);
  return out;
}

std::string tree_text(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

TEST(JsonWriter, EscapesStringsAsTheTreeDoes) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    std::string json;
  } cases[] = {
      {"", R"("")"},
      {"aGVsbG8gd29ybGQ=+/", R"("aGVsbG8gd29ybGQ=+/")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(C:\vault\)", R"("C:\\vault\\")"},
      {"a/b", R"("a/b")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {"\x01\x1f"s + "\0"s, R"("\u0001\u001f\u0000")"},
      {"\x7f", "\"\x7f\""},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\x91",
       "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\x91\""},
      {"line\xe2\x80\xa8para\xe2\x80\xa9", "\"line\xe2\x80\xa8para\xe2\x80\xa9\""},
      // Not UTF-8: each broken piece becomes one U+FFFD, and what follows is kept.
      {"a\xff"
       "b",
       "\"a\xef\xbf\xbd"
       "b\""},
      {"\x80\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
      {"\xe2\x82"
       "A",
       "\"\xef\xbf\xbd"
       "A\""},
      {"end\xf0\x9f\x94", "\"end\xef\xbf\xbd\""},
      {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},                                  // overlong "/"
      {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},                  // a surrogate
      {"\xf4\x90\x80\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},  // > U+10FFFF
      {"0123456789abcdef\"0123456789\n", R"("0123456789abcdef\"0123456789\n")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(written(c.text), c.json) << c.json;
    EXPECT_EQ(written(c.text), tree_text(c.text)) << c.json;
  }
}

TEST(JsonWriter, MatchesTheTreeOnArbitraryBytes) {
  std::mt19937 random(20261216);
  // Mostly printable text with a few awkward bytes, so that every path meets every other.
  const std::string alphabet = "abcXYZ09+/=\"\\\n\x01\x7f\x80\xbf\xc3\xa9\xe2\xed\xf0\xf4\xff";
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1), length(0, 40);
  for (int round = 0; round < 5000; ++round) {
    std::string text(length(random), ' ');
    for (auto& c : text) c = alphabet[pick(random)];
    ASSERT_EQ(written(text), tree_text(text))
        << nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  }
}

TEST(JsonWriter, PutsCommasBetweenValuesAndNothingElse) {
  std::string out;
  http::JsonWriter w(out);
  w.begin_object().key("data").begin_array();
  w.begin_object().key("a").null().key("b").string("x").key("c").begin_array().end_array();
  w.key("d").begin_array().string("1").string("2").end_array().end_object();
  w.begin_object().end_object();
  w.end_array().key("more").string("y").end_object();
  EXPECT_EQ(out, R"({"data":[{"a":null,"b":"x","c":[],"d":["1","2"]},{}],"more":"y"})");
}

}  // namespace
}  // namespace orvelle::testing
