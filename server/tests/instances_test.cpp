// Two service instances on one database behave as one service: sessions, sign-out, failed
// sign-in counts and concurrent writes are shared through the database alone.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "test_server.h"

namespace orvelle::testing {
namespace {

TEST(TwoInstances, ATokenFromOneWorksOnTheOtherAndALogoutEndsItOnBoth) {
  TestServer a;
  // b is built on a's database, so the two share nothing but stored state.
  TestServer b(a.database());
  auto token = a.sign_up("both@example.com");
  auto me = b.get("/api/auth/me", token);
  ASSERT_EQ(me.status, 200u) << me.body;
  EXPECT_EQ(me.json["email"], "both@example.com");
  // The sign-out goes to b while the token was issued by a; both then refusing it shows the
  // session lives only in the database.
  EXPECT_EQ(b.request("POST", "/api/auth/logout", std::nullopt, token).status, 204u);
  EXPECT_EQ(a.get("/api/auth/me", token).status, 401u);
  EXPECT_EQ(b.get("/api/auth/me", token).status, 401u);
}

TEST(TwoInstances, FailedSignInsOnBothCountTowardsOneLimit) {
  TestServer a;
  TestServer b(a.database());
  a.add_account("limited@example.com");
  nlohmann::json wrong = {{"email", "limited@example.com"}, {"auth_key_hash", auth_key_for("x")}};
  for (int i = 0; i < a.config().failed_logins_per_email; ++i) {
    // i = 0 goes to b, i = 1 to a, and so on, so the failures are split across both instances and
    // only a shared count reaches the limit.
    auto& server = i % 2 ? a : b;
    EXPECT_EQ(server.post("/api/auth/login", wrong).status, 401u) << "attempt " << i;
  }
  nlohmann::json right = {{"email", "limited@example.com"},
                          {"auth_key_hash", auth_key_for("limited@example.com")}};
  // Even the right key is refused on both instances once the limit is reached.
  for (auto* server : {&a, &b}) {
    auto reply = server->post("/api/auth/login", right);
    EXPECT_EQ(reply.status, 429u) << reply.body;
    EXPECT_NE(reply.message().find("Too many failed sign-in attempts"), std::string::npos);
  }
}

TEST(TwoInstances, ConcurrentCreatesSplitAcrossBothLandExactlyOnce) {
  TestServer a;
  TestServer b(a.database());
  auto token = a.sign_up("busy@example.com");
  constexpr int kItems = 200;
  constexpr int kThreads = 16;
  std::atomic<int> next{0};
  std::mutex mutex;
  std::set<std::string> created;
  std::vector<std::string> failures;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      // The atomic counter hands each index 0 to 199 to exactly one of the 16 threads; odd indexes
      // post to a, even ones to b.
      for (int i = next++; i < kItems; i = next++) {
        auto body = sealed("item " + std::to_string(i));
        body["type"] = "login";
        auto reply = (i % 2 ? a : b).post("/api/vault/items", body, token);
        // The lock guards created and failures, which every thread writes.
        std::lock_guard lock(mutex);
        if (reply.status == 201u)
          created.insert(reply.json["data"]["id"].get<std::string>());
        else
          failures.push_back(std::to_string(reply.status) + " " + reply.body);
      }
    });
  }
  for (auto& t : threads) t.join();
  // The streamed message is built only when the check fails, so front() is reached only when
  // failures has an entry.
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_EQ(created.size(), static_cast<std::size_t>(kItems));

  auto list = b.get("/api/vault/items", token);
  ASSERT_EQ(list.status, 200u);
  std::set<std::string> listed;
  for (const auto& item : list.json["data"]) {
    listed.insert(item["id"].get<std::string>());
    // Each new item must sit in exactly one vault, whichever instance created it.
    EXPECT_EQ(item["vault_ids"].size(), 1u);
  }
  EXPECT_EQ(list.json["data"].size(), static_cast<std::size_t>(kItems));
  EXPECT_EQ(listed, created);
}

TEST(TwoInstances, StartedTogetherOnAnEmptyDatabaseBothComeUpWithOneSchema) {
  auto database = std::make_shared<TestDatabase>();
  std::unique_ptr<TestServer> a, b;
  std::string error_a, error_b;
  // Each start catches its exception into a string; an exception escaping a std::thread would
  // terminate the process instead of failing the assertion below.
  auto start = [&](std::unique_ptr<TestServer>& server, std::string& error) {
    try {
      server = std::make_unique<TestServer>(database);
    } catch (const std::exception& e) {
      error = e.what();
    }
  };
  std::thread ta(start, std::ref(a), std::ref(error_a));
  std::thread tb(start, std::ref(b), std::ref(error_b));
  ta.join();
  tb.join();
  ASSERT_TRUE(a && b) << error_a << " / " << error_b;

  auto versions = a->db().query_one(
      "SELECT COUNT(*), COUNT(DISTINCT version), MAX(version) FROM schema_migrations");
  ASSERT_TRUE(versions);
  // Equal counts mean no migration was recorded twice by the racing starts; a count equal to the
  // highest version holds when versions run from 1 with no gap.
  EXPECT_EQ(versions->integer(0), versions->integer(1));
  EXPECT_EQ(versions->integer(0), versions->integer(2));
  auto token = a->sign_up("early@example.com");
  EXPECT_EQ(b->get("/api/auth/me", token).status, 200u);
}

}  // namespace
}  // namespace orvelle::testing
