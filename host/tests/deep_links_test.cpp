#include "core/deep_links.h"

#include <gtest/gtest.h>

namespace orvelle {
namespace {

using Links = std::vector<std::string>;

TEST(DeepLinks, NoStartLinksAnswersNull) {
  DeepLinks links;
  links.finish_start();
  EXPECT_FALSE(links.start_links().has_value());
}

TEST(DeepLinks, FirstBatchBecomesStartLinksAndLaterOnesAreAnnounced) {
  DeepLinks links;
  auto first = links.open({"orvelle://join-org/abc#key", "file:///tmp/x", "ORVELLE://settings"});
  EXPECT_FALSE(first.announce);
  EXPECT_EQ(first.rejected, (Links{"file:///tmp/x"}));
  EXPECT_EQ(links.start_links(), (Links{"orvelle://join-org/abc#key", "ORVELLE://settings"}));

  auto later = links.open({"orvelle://vault/items"});
  EXPECT_TRUE(later.announce);
  EXPECT_EQ(later.links, (Links{"orvelle://vault/items"}));
  // The start links stay what the process was started with.
  EXPECT_EQ(links.start_links()->size(), 2u);

  auto nothing_useful = links.open({"https://example.com/"});
  EXPECT_FALSE(nothing_useful.announce);
}

TEST(DeepLinks, StartLinksAreHandedOutOnce) {
  DeepLinks links;
  links.open({"orvelle://join-org/7?name=Acme#key"});
  EXPECT_EQ(links.take_start_links(), (Links{"orvelle://join-org/7?name=Acme#key"}));
  EXPECT_FALSE(links.take_start_links().has_value());
  // Later links are announced as before; they never become start links.
  EXPECT_TRUE(links.open({"orvelle://settings"}).announce);
  EXPECT_FALSE(links.take_start_links().has_value());
}

TEST(DeepLinks, LinksAfterAPlainStartAreAnnounced) {
  DeepLinks links;
  links.finish_start();
  EXPECT_TRUE(links.open({"orvelle://settings"}).announce);
  EXPECT_FALSE(links.start_links().has_value());
}

TEST(DeepLinks, OnlyTheOrvelleSchemeCounts) {
  const std::pair<const char*, bool> cases[] = {
      {"orvelle://settings", true},   {"orvelle:settings", true},     {"Orvelle://x", true},
      {"orvelles://x", false},        {"xorvelle://x", false},        {"orvelle", false},
      {"/home/u/orvelle://x", false}, {"https://orvelle.com", false}, {"", false},
  };
  for (const auto& [uri, expected] : cases)
    EXPECT_EQ(DeepLinks::is_deep_link(uri), expected) << uri;
}

}  // namespace
}  // namespace orvelle
