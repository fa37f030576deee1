#include "core/event_stream_parser.h"

#include <gtest/gtest.h>

namespace orvelle {
namespace {

std::vector<StreamEvent> all(EventStreamParser& parser, std::string_view bytes) {
  auto events = parser.feed(bytes);
  EXPECT_TRUE(events);
  return events.value_or(std::vector<StreamEvent>{});
}

TEST(EventStreamParser, ReadsEventsWhateverTheLineEndsAndPieces) {
  const std::string stream =
      "\xEF\xBB\xBF: a comment keeps the connection open\r\n"
      "retry: 5000\r\n\r\n"  // no data: nothing to deliver
      "event: vault-changed\ndata: {\"vault_revision\":7}\nid: 7\n\n"
      "data: first line\rdata:second line\r\r"
      "data\n\n";
  const std::vector<StreamEvent> expected = {
      {"vault-changed", "{\"vault_revision\":7}", "7"},
      {"message", "first line\nsecond line", "7"},
      {"message", "", "7"},
  };
  // Whole, and split at every byte: a CR and its LF may arrive in different pieces.
  EventStreamParser whole;
  EXPECT_EQ(all(whole, stream), expected);
  EventStreamParser bytewise;
  std::vector<StreamEvent> got;
  for (char c : stream)
    for (auto& e : all(bytewise, std::string_view(&c, 1))) got.push_back(std::move(e));
  EXPECT_EQ(got, expected);
}

TEST(EventStreamParser, AnEventThatNeverEndsIsRefused) {
  EventStreamParser parser;
  EXPECT_TRUE(parser.feed("data: " + std::string(1000, 'x') + "\n"));
  const std::string line = "data: " + std::string(EventStreamParser::kMaxEventBytes, 'x');
  EXPECT_FALSE(parser.feed(line));
}

}  // namespace
}  // namespace orvelle
