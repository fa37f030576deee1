// Login sessions: listing, the current marker, revoking one or all others, the history.
#include <gtest/gtest.h>

#include "test_server.h"

namespace orvelle::testing {
namespace {

TEST(Sessions, ListMarksTheCallerAndNamesTheDevice) {
  TestServer server;
  server.add_account("s@example.com");
  auto desktop = server.login("s@example.com",
                              "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 Orvelle/0.1");
  auto phone = server.login("s@example.com", "Mozilla/5.0 (Windows NT 10.0) Firefox/120.0");
  auto list = server.get("/api/sessions", desktop).json["data"];
  ASSERT_EQ(list.size(), 2u);
  int current = 0;
  for (const auto& s : list) {
    for (const char* field : {"id", "device_name", "user_agent", "ip_address", "last_active_at",
                              "ended_at", "is_current"}) {
      EXPECT_TRUE(s.contains(field)) << field;
    }
    EXPECT_EQ(s["ip_address"], "127.0.0.1");
    EXPECT_EQ(s["ended_at"], "");
    if (s["is_current"].get<bool>()) {
      ++current;
      EXPECT_EQ(s["device_name"], "Orvelle desktop on Linux");
    } else {
      EXPECT_EQ(s["device_name"], "Firefox on Windows");
    }
  }
  EXPECT_EQ(current, 1);
}

TEST(Sessions, RevokeOneAndRevokeOthersEndThemIntoTheHistory) {
  TestServer server;
  server.add_account("r@example.com");
  auto mine = server.login("r@example.com");
  auto second = server.login("r@example.com");
  auto third = server.login("r@example.com");

  std::string second_id;
  auto seen_by_second = server.get("/api/sessions", second).json["data"];
  for (const auto& s : seen_by_second) {
    if (s["is_current"].get<bool>()) second_id = s["id"];
  }
  EXPECT_EQ(server.del("/api/sessions/" + second_id, mine).status, 204u);
  EXPECT_EQ(server.get("/api/auth/me", second).status, 401u);
  EXPECT_EQ(server.del("/api/sessions/" + second_id, mine).status, 404u);

  EXPECT_EQ(server.del("/api/sessions/other", mine).status, 204u);
  EXPECT_EQ(server.get("/api/auth/me", third).status, 401u);
  auto active = server.get("/api/sessions", mine).json["data"];
  ASSERT_EQ(active.size(), 1u);
  EXPECT_TRUE(active[0]["is_current"].get<bool>());

  auto previous = server.get("/api/sessions/previous", mine).json["data"];
  ASSERT_EQ(previous.size(), 2u);
  for (const auto& s : previous) EXPECT_FALSE(s["ended_at"].get<std::string>().empty());
}

TEST(Sessions, LastActiveMovesWithUse) {
  TestServer server;
  auto token = server.sign_up("active@example.com");
  std::string before = server.get("/api/sessions", token).json["data"][0]["last_active_at"];
  server.clock().advance(std::chrono::minutes(5));
  server.get("/api/auth/me", token);
  std::string after = server.get("/api/sessions", token).json["data"][0]["last_active_at"];
  EXPECT_GT(after, before);
}

}  // namespace
}  // namespace orvelle::testing
