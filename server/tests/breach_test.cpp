// The breach-range stand-in.
#include <gtest/gtest.h>

#include <fstream>

#include "crypto/crypto.h"
#include "service/security/breach_range.h"
#include "test_server.h"

namespace orvelle::testing {
namespace {

// SHA-1("password") = 5BAA61E4C9B93F3F0682250B6CF8331B7EE68FD8, which the shipped list holds.
TEST(BreachRange, AnswersSuffixLinesWithCrlfForAPrefix) {
  TestServer server;
  // A five-character lower-case prefix is accepted, and the reply is plain text.
  auto reply = server.get("/breach/range/5baa6");
  ASSERT_EQ(reply.status, 200u);
  EXPECT_NE(reply.content_type.find("text/plain"), std::string::npos);
  EXPECT_NE(reply.body.find("1E4C9B93F3F0682250B6CF8331B7EE68FD8:"), std::string::npos)
      << reply.body;
  // Every returned line, the last included, ends in CRLF.
  EXPECT_EQ(reply.body.substr(reply.body.size() - 2), "\r\n");
  // A prefix that matches no entry gives an empty body.
  EXPECT_EQ(server.get("/breach/range/00000").body, "");

  // Four characters, six characters and non-hex characters are each refused with 400, so exactly
  // five hex digits are needed.
  for (const std::string& bad :
       {std::string("5BAA"), std::string("5BAA61"), std::string("XYZ12")}) {
    auto refused = server.get("/breach/range/" + bad);
    EXPECT_EQ(refused.status, 400u) << bad;
    EXPECT_FALSE(refused.message().empty());
  }
}

TEST(BreachRange, ServesAnotherFileWhenGiven) {
  char tmpl[] = "/tmp/orvelle-breach-XXXXXX";
  int fd = mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  // The descriptor is closed because the file is rewritten through its name by ofstream.
  close(fd);
  std::string hash = crypto::to_hex(std::string(20, '\xab'), true);
  // The list has a comment line and a count, with plain LF line endings.
  std::ofstream(tmpl) << "# custom\n" << hash << ":7\n";
  TestServer server([&](ServiceConfig& c) { c.breach_file = tmpl; });
  // The reply holds the suffix after the five-character prefix plus ":7" and ends in CRLF,
  // although the file used LF.
  EXPECT_EQ(server.get("/breach/range/" + hash.substr(0, 5)).body, hash.substr(5) + ":7\r\n");
  // The configured file replaces the shipped list, so that list's entries are gone.
  EXPECT_EQ(server.get("/breach/range/5BAA6").body, "");
  std::remove(tmpl);
}

TEST(BreachRange, RefusesAFileItCannotUse) {
  // Lines that are not a 40-character hash, or that have a non-numeric count, make parse throw,
  // and so does a path that cannot be opened.
  EXPECT_THROW(BreachRange::parse("not a hash\n", "list"), std::runtime_error);
  EXPECT_THROW(BreachRange::parse(std::string(40, 'A') + ":many\n", "list"), std::runtime_error);
  EXPECT_THROW(BreachRange::load("/nonexistent/list.txt"), std::runtime_error);
  // A hash with no count is kept, while CRLF endings, blank lines and comment lines are skipped,
  // which leaves one entry.
  EXPECT_EQ(BreachRange::parse(std::string(40, 'a') + "\r\n\n# note\n", "list").size(), 1u);
}

}  // namespace
}  // namespace orvelle::testing
