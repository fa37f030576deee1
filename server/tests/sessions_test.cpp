// Login sessions: listing, the current marker, revoking one or all others, the history.
#include <gtest/gtest.h>

#include "test_server.h"
#include "util/time_format.h"

namespace orvelle::testing {
namespace {

TEST(Sessions, ListMarksTheCallerAndNamesTheDevice) {
  TestServer server;
  server.add_account("s@example.com");
  // Each login returns its own token; the user agents decide the device names checked below.
  auto desktop = server.login("s@example.com",
                              "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 Orvelle/0.1");
  auto phone = server.login("s@example.com", "Mozilla/5.0 (Windows NT 10.0) Firefox/120.0");
  // Asked with the desktop token, so only the desktop session should carry `is_current`.
  auto list = server.get("/api/sessions", desktop).json["data"];
  ASSERT_EQ(list.size(), 2u);
  int current = 0;
  for (const auto& s : list) {
    for (const char* field : {"id", "device_name", "user_agent", "ip_address", "last_active_at",
                              "ended_at", "is_current"}) {
      EXPECT_TRUE(s.contains(field)) << field;
    }
    EXPECT_EQ(s["ip_address"], "127.0.0.1");
    // Sessions that have not ended report an empty string rather than null.
    EXPECT_EQ(s["ended_at"], "");
    if (s["is_current"].get<bool>()) {
      ++current;
      EXPECT_EQ(s["device_name"], "Orvelle desktop on Linux");
    } else {
      EXPECT_EQ(s["device_name"], "Firefox on Windows");
    }
  }
  // Exactly one entry may be marked current, whatever order the list comes in.
  EXPECT_EQ(current, 1);
}

TEST(Sessions, RevokeOneAndRevokeOthersEndThemIntoTheHistory) {
  TestServer server;
  server.add_account("r@example.com");
  auto mine = server.login("r@example.com");
  auto second = server.login("r@example.com");
  auto third = server.login("r@example.com");

  std::string second_id;
  // The id of `second`'s session is found by asking with its own token and taking the entry marked
  // current.
  auto seen_by_second = server.get("/api/sessions", second).json["data"];
  for (const auto& s : seen_by_second) {
    if (s["is_current"].get<bool>()) second_id = s["id"];
  }
  EXPECT_EQ(server.del("/api/sessions/" + second_id, mine).status, 204u);
  // Revoking ends the session at once: its token is refused on the next call.
  EXPECT_EQ(server.get("/api/auth/me", second).status, 401u);
  // A session already ended is no longer found for revoking.
  EXPECT_EQ(server.del("/api/sessions/" + second_id, mine).status, 404u);

  // The literal `other` ends every session but the caller's, here `third`.
  EXPECT_EQ(server.del("/api/sessions/other", mine).status, 204u);
  EXPECT_EQ(server.get("/api/auth/me", third).status, 401u);
  auto active = server.get("/api/sessions", mine).json["data"];
  ASSERT_EQ(active.size(), 1u);
  EXPECT_TRUE(active[0]["is_current"].get<bool>());

  // The history holds the two revoked sessions, each with an end time set.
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
  // Compares the timestamps as strings, so the check relies on their text sorting in time order.
  EXPECT_GT(after, before);
}

TEST(Sessions, AnIdleSessionEndsIntoTheHistoryDatedWhenItLapsed) {
  // Two idle days, i.e. a session lapses after 48 hours without use.
  TestServer server([](ServiceConfig& config) { config.session_idle_days = 2; });
  server.add_account("idle@example.com");
  auto kept = server.login("idle@example.com");
  auto lapsed = server.login("idle@example.com");
  auto forgotten = server.login("idle@example.com");
  auto started = server.get("/api/sessions", lapsed).json["data"];
  ASSERT_EQ(started.size(), 3u);

  // At 36 hours both `kept` and `lapsed` are used, which resets their idle time.
  server.clock().advance(std::chrono::hours(36));
  EXPECT_EQ(server.get("/api/auth/me", kept).status, 200u);
  EXPECT_EQ(server.get("/api/auth/me", lapsed).status, 200u);  // 36 hours idle: still fine
  server.clock().advance(std::chrono::hours(13));
  // `forgotten` was last used at hour 0, so at hour 49 it has been idle 49 > 48 hours.
  EXPECT_EQ(server.get("/api/auth/me", forgotten).status, 401u);  // 49 hours idle
  server.clock().advance(std::chrono::hours(36));
  // `lapsed` was last used at hour 36; at hour 85 it has been idle 49 hours.
  EXPECT_EQ(server.get("/api/auth/me", lapsed).status, 401u);

  // `kept` was idle 49 hours too by now: the list asked with a fresh sign-in shows it ended.
  auto fresh = server.login("idle@example.com");
  auto active = server.get("/api/sessions", fresh).json["data"];
  ASSERT_EQ(active.size(), 1u);
  EXPECT_TRUE(active[0]["is_current"].get<bool>());
  auto history = server.get("/api/sessions/previous", fresh).json["data"];
  ASSERT_EQ(history.size(), 3u);
  for (const auto& s : history) {
    // Each ended when its two idle days ran out, whenever the service noticed.
    auto last = parse_timestamp(s["last_active_at"].get<std::string>());
    auto ended = parse_timestamp(s["ended_at"].get<std::string>());
    ASSERT_TRUE(last && ended);
    // Each end time is last use plus exactly two days, e.g. `lapsed` ends at hour 84, not at hour
    // 85 when it was refused.
    EXPECT_EQ(*ended - *last, std::chrono::days(2)) << s;
  }
  EXPECT_EQ(server.get("/api/auth/me", kept).status, 401u);
}

TEST(Sessions, TheHistoryKeepsTheHundredMostRecent) {
  TestServer server;
  server.add_account("many@example.com");
  std::vector<std::string> tokens;
  // 103 sessions, logged out one second apart so each gets a distinct, ordered end time.
  for (int i = 0; i < 103; ++i) tokens.push_back(server.login("many@example.com"));
  for (const auto& token : tokens) {
    server.clock().advance(std::chrono::seconds(1));
    ASSERT_EQ(server.post("/api/auth/logout", nlohmann::json::object(), token).status, 204u);
  }
  auto current = server.login("many@example.com");
  auto history = server.get("/api/sessions/previous", current).json["data"];
  ASSERT_EQ(history.size(), 100u);
  auto stored = server.db().query_one("SELECT COUNT(*) FROM sessions WHERE ended_at IS NOT NULL");
  // The count of stored rows is capped as well, so older ended sessions are removed, not just
  // hidden from the list.
  EXPECT_EQ(stored->integer(0), 100);
  // The three that ended first are the ones forgotten.
  std::string oldest_kept = history.back()["ended_at"];
  for (const auto& s : history) EXPECT_GE(s["ended_at"].get<std::string>(), oldest_kept);
  EXPECT_EQ(server.db()
                .query_one("SELECT COUNT(*) FROM sessions WHERE ended_at IS NOT NULL AND "
                           "ended_at < ?",
                           {oldest_kept})
                ->integer(0),
            0);
}

}  // namespace
}  // namespace orvelle::testing
