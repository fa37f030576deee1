#include "quicksearch/quicksearch_commands.h"

#include <gtest/gtest.h>

#include "quicksearch/quicksearch_entry.h"
#include "session/strict_json.h"

namespace orvelle {
namespace {

using json = nlohmann::json;

json entry(std::string id, std::string name, std::string subtitle = "") {
  return {{"id", id}, {"type", "login"}, {"name", name}, {"subtitle", subtitle}};
}

class QuickSearchCommands : public testing::Test {
 protected:
  QuickSearchCommands() {
    register_quicksearch_commands(registry_, index_);
    const CommandReply set = registry_.dispatch(
        "quicksearch_set_index", {{"entries", {entry("1", "GitHub"), entry("2", "Gitlab")}}});
    EXPECT_TRUE(set.ok) << set.error;
  }
  json search(const std::string& query) {
    const CommandReply reply = registry_.dispatch("quicksearch_search", {{"query", query}});
    EXPECT_TRUE(reply.ok) << reply.error;
    return reply.value;
  }

  QuickSearchIndex index_;
  CommandRegistry registry_;
};

TEST_F(QuickSearchCommands, SearchAnswersEntriesWithAllFourFields) {
  EXPECT_EQ(search(" GIT "), json::array({entry("1", "GitHub"), entry("2", "Gitlab")}));
  EXPECT_EQ(search("   "), json::array());
}

TEST_F(QuickSearchCommands, ExtraKeysAreDroppedAndDuplicateIdsKept) {
  json extra = entry("1", "Bank", "main");
  extra["password"] = "never kept";
  ASSERT_TRUE(
      registry_.dispatch("quicksearch_set_index", {{"entries", {extra, entry("1", "Bank")}}}).ok);
  EXPECT_EQ(search("bank"), json::array({entry("1", "Bank", "main"), entry("1", "Bank")}));
}

TEST_F(QuickSearchCommands, ABadArgumentFailsTheCallAndKeepsThePreviousIndex) {
  json no_subtitle = entry("3", "Gitea");
  no_subtitle.erase("subtitle");
  json number_name = entry("3", "Gitea");
  number_name["name"] = 7;
  struct Case {
    const char* command;
    json args;
    std::string error;
  };
  for (const Case& c : {
           Case{"quicksearch_set_index",
                {{"entries", {entry("3", "Gitea"), no_subtitle}}},
                "invalid argument `entries` of command `quicksearch_set_index`: element 1: "
                "missing field `subtitle`"},
           Case{"quicksearch_set_index",
                {{"entries", {number_name}}},
                "element 0: field `name` must be a string, found a number"},
           Case{"quicksearch_set_index",
                {{"entries", {"GitHub"}}},
                "element 0: expected an object, found a string"},
           Case{"quicksearch_set_index",
                {{"entries", entry("3", "Gitea")}},
                "expected an array, found an object"},
           Case{"quicksearch_set_index", json::object(), "argument `entries`"},
           Case{"quicksearch_search", json::object(),
                "invalid argument `query` of command `quicksearch_search`: missing"},
           Case{"quicksearch_search", {{"query", 5}}, "expected a string, found a number"},
       }) {
    const CommandReply reply = registry_.dispatch(c.command, c.args);
    EXPECT_FALSE(reply.ok) << c.args;
    EXPECT_NE(reply.error.find(c.error), std::string::npos) << reply.error;
  }
  EXPECT_EQ(search("git").size(), 2u);
}

TEST_F(QuickSearchCommands, ClearEmptiesTheIndex) {
  ASSERT_TRUE(registry_.dispatch("quicksearch_clear_index", json::object()).ok);
  EXPECT_EQ(search("git"), json::array());
}

TEST(QuickSearchEntriesText, RefusesDuplicateKeys) {
  EXPECT_EQ(
      decode_quicksearch_entries_text(R"([{"id":"1","type":"t","name":"n","subtitle":"","x":0}])")
          .size(),
      1u);
  EXPECT_THROW(decode_quicksearch_entries_text(
                   R"([{"id":"1","type":"t","name":"n","name":"m","subtitle":""}])"),
               strict_json::DecodeError);
}

}  // namespace
}  // namespace orvelle
