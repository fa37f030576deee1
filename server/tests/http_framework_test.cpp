// The HTTP layer: error bodies, limits and resilience against bad input.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "http/request.h"
#include "test_server.h"

namespace orvelle::testing {
namespace {

TEST(HttpFramework, UnknownRouteAnswers404WithAMessage) {
  TestServer server;
  // Covers an unknown path under /api, one outside it, and one that starts like the items route
  // but runs deeper than it; all three must get the same 404 text.
  for (const std::string target : {"/api/nothing-here", "/nothing", "/api/vault/items/a/b/c"}) {
    auto reply = server.get(target);
    EXPECT_EQ(reply.status, 404u) << target;
    EXPECT_EQ(reply.message(), "There is nothing at this address.");
  }
  // The test expects 405 rather than 404 for PATCH on /api/vaults, and only asks that some message
  // is present.
  auto wrong_method = server.request("PATCH", "/api/vaults");
  EXPECT_EQ(wrong_method.status, 405u);
  EXPECT_FALSE(wrong_method.message().empty());
}

// The target as Beast hands it over: a path and query decoded once, never holding a control
// character, whether it came encoded or raw (the raw NUL was found by fuzzing).
TEST(HttpFramework, RequestTargetsDecodeToPathAndQueryWithoutControlCharacters) {
  // Path and query are compared only when ok is true; a rejected target is checked for its refusal
  // alone.
  struct Case {
    std::string target;
    bool ok;
    std::string path;
    std::map<std::string, std::string> query;
  };
  // Worked cases: "%20" becomes a space in the path, while "+" turns into a space only in the
  // query. "%26" decodes to "&" after the pairs are split, so it stays inside r's value. "flag"
  // without "=" gets an empty value. A truncated escape, a non-hex escape, and any control byte,
  // escaped or raw, are refused; the raw NUL needs the length-4 constructor, since a plain literal
  // stops at it.
  const Case cases[] = {
      {"/api/vault/items/a%20b?q=x+y&r=%26&flag", true, "/api/vault/items/a b",
       {{"q", "x y"}, {"r", "&"}, {"flag", ""}}},
      {"/a+b", true, "/a+b", {}},
      {"relative", false, "", {}},
      {"/a%2", false, "", {}},
      {"/a%zz", false, "", {}},
      {"/a%00b", false, "", {}},
      {"/a?q=%00", false, "", {}},
      {std::string("/a\0b", 4), false, "", {}},
      {"/a\x01", false, "", {}},
      {"/a?q=\x1f", false, "", {}},
      {"/a\x7f", false, "", {}},
  };
  for (const auto& c : cases) {
    std::string path;
    std::map<std::string, std::string> query;
    // ASSERT rather than EXPECT: a wrong verdict ends the test, because the out-parameters would
    // mean nothing afterwards.
    ASSERT_EQ(http::parse_target(c.target, path, query), c.ok) << c.target;
    if (!c.ok) continue;
    EXPECT_EQ(path, c.path) << c.target;
    EXPECT_EQ(query, c.query) << c.target;
  }
}

TEST(HttpFramework, BadBodiesAreRefusedWithAMessageAndNothingIsStored) {
  TestServer server;
  struct Case {
    std::string body;
    unsigned status;
    std::string field;  // expected first field of `errors`, if any
  };
  // Unparseable or non-object JSON gets 400; a wrong type, a missing or unknown field, or too few
  // iterations gets 422. The expected first fields put errors in the order email, salt,
  // kdf_iterations, auth_key_hash: with only email given, salt comes first.
  const Case cases[] = {
      {"not json", 400, ""},
      {"[1, 2]", 400, ""},
      {R"({"email": 5, "salt": "s", "kdf_iterations": 600000, "auth_key_hash": "x"})", 422,
       "email"},
      {R"({"email": "a@b.co", "salt": "s", "kdf_iterations": "600000"})", 422, "kdf_iterations"},
      {R"({"email": "a@b.co"})", 422, "salt"},
      {R"({"email": "a@b.co", "salt": "s", "kdf_iterations": 600000, "auth_key_hash": "AAAA", "admin": true})",
       422, "admin"},
      {R"({"email": "a@b.co", "salt": "s", "kdf_iterations": 999, "auth_key_hash": "AAAA"})", 422,
       "kdf_iterations"},
  };
  for (const auto& c : cases) {
    auto reply = server.request("POST", "/api/auth/register", c.body);
    EXPECT_EQ(reply.status, c.status) << c.body;
    EXPECT_FALSE(reply.message().empty()) << c.body;
    if (!c.field.empty()) {
      // The reply is read keeping key order, because the check compares the first key of errors.
      auto ordered = reply.ordered();
      ASSERT_TRUE(ordered.contains("errors")) << reply.body;
      EXPECT_EQ(ordered["errors"].begin().key(), c.field) << reply.body;
      // The message repeats the first field's first problem, so either reading shows the same.
      EXPECT_EQ(reply.message(), ordered["errors"].begin().value()[0]);
    }
  }
  // No case may have created an account, however far its validation got.
  EXPECT_EQ(server.db().query_one("SELECT COUNT(*) FROM users")->integer(0), 0);
  // Still serving.
  EXPECT_EQ(server.post("/api/auth/kdf-params", {{"email", "a@b.co"}}).status, 200u);
}

TEST(HttpFramework, OversizedRequestsGet413AndTheServiceKeepsServing) {
  // The limits are set small so the requests below exceed them: a body of over 10000 bytes against
  // 4096, and a 5000-byte header against 2048.
  http::ServerLimits limits;
  limits.body_bytes = 4096;
  limits.header_bytes = 2048;
  TestServer server({}, limits);

  auto big_body = server.request("POST", "/api/auth/kdf-params",
                                 R"({"email": ")" + std::string(10000, 'a') + R"("})");
  EXPECT_EQ(big_body.status, 413u);
  EXPECT_FALSE(big_body.message().empty());

  auto big_header = server.request("GET", "/api/auth/me", std::nullopt, "",
                                   {{"X-Filler", std::string(5000, 'x')}});
  EXPECT_EQ(big_header.status, 413u);
  EXPECT_FALSE(big_header.message().empty());

  // The reply is read as raw bytes, since a non-HTTP request may not get a well-formed response;
  // any "400" in it passes.
  std::string garbage = server.raw("NOT HTTP AT ALL\r\n\r\n");
  EXPECT_NE(garbage.find("400"), std::string::npos);

  // After the three refused requests, the same connection-level service still answers an ordinary
  // one.
  EXPECT_EQ(server.post("/api/auth/kdf-params", {{"email", "a@b.co"}}).status, 200u);
}

TEST(HttpFramework, AuthenticatedRoutesRefuseMissingOrUnknownTokens) {
  TestServer server;
  // An empty token, a malformed one, and a 64-character string that was never issued must all be
  // refused the same way.
  for (const std::string& token :
       {std::string(), std::string("not-a-token"), std::string(64, 'a')}) {
    auto reply = server.get("/api/auth/me", token);
    EXPECT_EQ(reply.status, 401u);
    EXPECT_FALSE(reply.message().empty());
  }
}

}  // namespace
}  // namespace orvelle::testing
