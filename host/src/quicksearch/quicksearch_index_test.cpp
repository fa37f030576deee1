#include "quicksearch/quicksearch_index.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvelle {
namespace {

std::vector<std::string> ids(const std::vector<QuickSearchEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.id);
  return out;
}

class QuickSearch : public testing::Test {
 protected:
  QuickSearch() {
    index_.replace({
        {"gh", "login", "GitHub", "alice@github.com"},
        {"gl", "login", "Gitlab", "work"},
        {"mail", "login", "Mail", "Alice.Smith"},
        {"ist", "note", "İstanbul office", ""},
        {"road", "note", "ΟΔΟΣ", ""},
        {"card-7", "card", "Visa", "ending 4242"},
    });
  }
  QuickSearchIndex index_;
};

TEST_F(QuickSearch, FindsByTrimmedLoweredSubstringInIndexOrder) {
  struct Case {
    std::string query;
    std::vector<std::string> found;
  };
  for (const Case& c : {
           Case{"", {}},
           Case{" \t\u00A0 ", {}},
           Case{"  GIT  ", {"gh", "gl"}},
           Case{"\u3000git\u00A0", {"gh", "gl"}},
           Case{"\u200Bgit", {}},          // U+200B is not trimmed, so nothing contains it
           Case{"smith", {"mail"}},        // subtitle only
           Case{"alice", {"gh", "mail"}},  // subtitles of two entries
           Case{"github", {"gh"}},         // name and subtitle match: counted once
           Case{"card", {}},               // type and id are never compared
           Case{"card-7", {}},
           Case{"i\u0307stanbul", {"ist"}},  // matches only after the full mapping of İ
           Case{"İSTANBUL", {"ist"}},
           Case{"istanbul", {}},    // the dot stays between i and s
           Case{"ΟΔΟΣ", {"road"}},  // lowered with a final sigma on both sides
           Case{"οδος", {"road"}},
           Case{"οδοσ", {}},               // medial sigma is another letter
           Case{"ending 42", {"card-7"}},  // inner white space is kept
           Case{"hubali", {}},             // never across a name and its subtitle
           Case{"workmail", {}},           // nor across two entries
       }) {
    EXPECT_EQ(ids(index_.search(c.query)), c.found) << c.query;
  }
}

TEST_F(QuickSearch, ReturnsWholeEntries) {
  const auto found = index_.search("visa");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], (QuickSearchEntry{"card-7", "card", "Visa", "ending 4242"}));
}

TEST_F(QuickSearch, ReturnsTheFirstEightOfTwentyMatches) {
  std::vector<QuickSearchEntry> entries;
  for (int i = 0; i < 20; ++i) entries.push_back({std::to_string(i), "login", "Account", ""});
  entries.insert(entries.begin() + 3, {"other", "login", "Other", ""});
  index_.replace(entries);
  EXPECT_EQ(ids(index_.search("acc")),
            (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7"}));
}

TEST_F(QuickSearch, ClearAndEmptyReplaceLeaveNothingToFind) {
  index_.clear();
  EXPECT_EQ(index_.size(), 0u);
  EXPECT_TRUE(index_.search("git").empty());
  index_.replace({{"x", "t", "GitHub", ""}});
  index_.replace({});
  EXPECT_TRUE(index_.search("git").empty());
}

TEST(QuickSearchConcurrency, ASearchSeesEitherTheOldOrTheNewListNeverAMix) {
  QuickSearchIndex index;
  auto list = [](const std::string& id) {
    return std::vector<QuickSearchEntry>(8, {id, "login", "shared name", ""});
  };
  std::thread writer([&] {
    for (int i = 0; i < 300; ++i) i % 2 ? index.replace(list("a")) : index.replace(list("b"));
  });
  for (int i = 0; i < 300; ++i) {
    const auto found = index.search("shared");
    if (found.empty()) continue;
    ASSERT_EQ(found.size(), 8u);
    for (const auto& e : found) ASSERT_EQ(e.id, found[0].id);
  }
  writer.join();
}

}  // namespace
}  // namespace orvelle
