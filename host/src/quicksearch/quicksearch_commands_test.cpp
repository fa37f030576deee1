/*
 * Tests the three quick-search commands through a CommandRegistry. The first fixture registers
 * them without a background runner, so each set is decoded and installed before dispatch returns.
 * The second fixture passes a runner that only queues each set's work step and its finishing step,
 * so a test can run them in any order and check which list is installed and which calls have
 * answered. A last test checks that the text decoder refuses a key given twice.
 */
#include "quicksearch/quicksearch_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "quicksearch/quicksearch_entry.h"
#include "session/strict_json.h"

namespace orvelle {
namespace {

using json = nlohmann::json;

// Builds the exact four-key object a search answers with, so replies can be compared by whole-JSON
// equality; the type is always "login".
json entry(std::string id, std::string name, std::string subtitle = "") {
  return {{"id", id}, {"type", "login"}, {"name", name}, {"subtitle", subtitle}};
}

class QuickSearchCommands : public testing::Test {
 protected:
  // Uses EXPECT rather than ASSERT because gtest's fatal assertions cannot be used in a
  // constructor.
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

  // Declared before registry_ so that it is destroyed after it, since members go in reverse order
  // and the index must outlive the registry.
  QuickSearchIndex index_;
  CommandRegistry registry_;
};

TEST_F(QuickSearchCommands, SearchAnswersEntriesWithAllFourFields) {
  // " GIT " trims and lowers to "git", which both names contain, so both come back in index order;
  // "   " trims to empty and finds nothing.
  EXPECT_EQ(search(" GIT "), json::array({entry("1", "GitHub"), entry("2", "Gitlab")}));
  EXPECT_EQ(search("   "), json::array());
}

TEST_F(QuickSearchCommands, ExtraKeysAreDroppedAndDuplicateIdsKept) {
  json extra = entry("1", "Bank", "main");
  // The extra key is dropped by the decoder, and both entries with id "1" are kept in the order
  // given.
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
  // Each case matches only part of the error: the first shows the whole prefix the argument layer
  // adds, and the rest show the decoder's part.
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
  // The failed calls must not have touched the list set in the constructor.
  EXPECT_EQ(search("git").size(), 2u);
}

TEST_F(QuickSearchCommands, ClearEmptiesTheIndex) {
  ASSERT_TRUE(registry_.dispatch("quicksearch_clear_index", json::object()).ok);
  EXPECT_EQ(search("git"), json::array());
}

// A background runner the test drives: each set's preparation and its finish wait in a queue
// and run in whatever order a test chooses, as a busy worker thread might.
class QuickSearchInBackground : public testing::Test {
 protected:
  struct Job {
    std::function<void()> work, then;
  };
  QuickSearchInBackground() {
    // The runner runs nothing itself; a set's job waits in jobs_ until finish() or a direct call
    // runs it.
    register_quicksearch_commands(registry_, index_, [this](std::function<void()> work,
                                                            std::function<void()> then) {
      jobs_.push_back({std::move(work), std::move(then)});
    });
  }
  void set(std::vector<std::string> names) {
    json entries = json::array();
    for (const auto& name : names) entries.push_back(entry(name, name));
    registry_.dispatch_async("quicksearch_set_index", {{"entries", entries}},
                             [this](CommandReply reply) { replies_.push_back(reply); });
  }
  void clear() {
    registry_.dispatch_async("quicksearch_clear_index", json::object(),
                             [this](CommandReply reply) { replies_.push_back(reply); });
  }
  // Runs work, then then, in that order, as a worker thread followed by the UI thread would.
  void finish(std::size_t job) {
    jobs_[job].work();
    jobs_[job].then();
  }
  // Asks the index directly rather than dispatching a search, so it sees the installed list
  // without adding to replies_.
  std::vector<std::string> found(const std::string& query) {
    std::vector<std::string> names;
    for (const auto& e : index_.search(query)) names.push_back(e.name);
    return names;
  }

  QuickSearchIndex index_;
  CommandRegistry registry_;
  std::vector<Job> jobs_;
  std::vector<CommandReply> replies_;
};

TEST_F(QuickSearchInBackground, SearchesAnswerFromThePreviousListUntilTheNewOneIsIn) {
  set({"Bank one"});
  finish(0);
  set({"Bank two"});
  // The list is prepared but not installed, so searches still see "Bank one" and this set has not
  // replied.
  jobs_[1].work();  // prepared, not yet installed
  EXPECT_EQ(found("bank"), std::vector<std::string>{"Bank one"});
  EXPECT_EQ(replies_.size(), 1u);  // the second set has not answered yet
  jobs_[1].then();
  EXPECT_EQ(found("bank"), std::vector<std::string>{"Bank two"});
  ASSERT_EQ(replies_.size(), 2u);
  EXPECT_TRUE(replies_[1].ok);
}

TEST_F(QuickSearchInBackground, TheLastSetOrClearWinsWhateverOrderTheBuildsEndIn) {
  // A clear asked for while a set is being built stays cleared.
  set({"Bank"});
  // Clear queues no job, so the job numbers count sets only: 0 here, then 1 and 2, then 3 and 4,
  // then 5.
  clear();
  // This set took its ticket before the clear, so finishing it now installs nothing.
  finish(0);
  EXPECT_EQ(found("bank"), std::vector<std::string>{});
  EXPECT_EQ(index_.size(), 0u);

  // Two sets: the later wins when it finishes last...
  set({"Bank early"});
  set({"Bank late"});
  finish(1);
  finish(2);
  EXPECT_EQ(found("bank"), std::vector<std::string>{"Bank late"});
  // ...and when it finishes first.
  set({"Bank early"});
  set({"Bank late"});
  // Job 4 takes the newer ticket and installs; job 3 then finds a later change and is dropped.
  finish(4);
  finish(3);
  EXPECT_EQ(found("bank"), std::vector<std::string>{"Bank late"});

  // A set after a clear still lands.
  clear();
  set({"Bank again"});
  finish(5);
  EXPECT_EQ(found("bank"), std::vector<std::string>{"Bank again"});

  // Every call was answered, superseded ones included, and each exactly once.
  EXPECT_EQ(replies_.size(), 8u);
  // The 8 replies are from six sets and two clears; each superseded set still answered ok.
  for (const auto& reply : replies_) EXPECT_TRUE(reply.ok) << reply.error;
}

TEST_F(QuickSearchInBackground, ABadListAnswersWithTheDecodersTextAndKeepsTheIndex) {
  set({"Bank"});
  finish(0);
  // The single element has only "id", so decoding fails inside the queued job and the reply only
  // comes once finish(1) runs it.
  registry_.dispatch_async("quicksearch_set_index", {{"entries", {{{"id", "1"}}}}},
                           [this](CommandReply reply) { replies_.push_back(reply); });
  finish(1);
  ASSERT_EQ(replies_.size(), 2u);
  EXPECT_FALSE(replies_[1].ok);
  EXPECT_NE(replies_[1].error.find("invalid argument `entries`"), std::string::npos)
      << replies_[1].error;
  EXPECT_EQ(found("bank"), std::vector<std::string>{"Bank"});
}

// An unknown key "x" is accepted, but "name" given twice makes strict_json::parse throw before any
// entry is decoded.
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
