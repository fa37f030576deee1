// PostgreSQL stops in the middle of a run and comes back. Meanwhile requests answer 503 with a
// sentence and the service keeps running; afterwards requests succeed without a restart of the
// service, and every item a client was told was saved is there. The test stops and starts a
// private cluster of its own, so the shared one of the other tests is left alone.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "test_server.h"

namespace orvelle::testing {
namespace {

std::string run_script(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("could not run " + command);
  std::array<char, 512> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
  if (::pclose(pipe) != 0) throw std::runtime_error(command + " failed");
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// A cluster of this test's own under ORVELLE_TEST_POSTGRES_ROOT (where scripts/with-postgres.sh
// stops whatever is left running), stopped and removed at the end whatever happens.
class PrivateCluster {
 public:
  PrivateCluster() {
    const char* root = std::getenv("ORVELLE_TEST_POSTGRES_ROOT");
    std::string tmpl = std::string(root && *root ? root : "/tmp") + "/outage-XXXXXX";
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    url_ = run_script(script("start"));
  }
  ~PrivateCluster() {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  void stop() { std::system(script("stop").c_str()); }
  void start() { run_script(script("start")); }
  const std::string& url() const { return url_; }

 private:
  std::string script(const std::string& command) const {
    return std::string(ORVELLE_SOURCE_DIR) + "/scripts/pg-cluster.sh " + command + " '" + dir_ +
           "'";
  }
  std::string dir_;
  std::string url_;
};

void expect_unavailable(const Reply& reply, const std::string& what) {
  EXPECT_EQ(reply.status, 503u) << what << ": " << reply.body;
  std::string message = reply.message();
  EXPECT_FALSE(message.empty()) << what;
  EXPECT_EQ(message.back(), '.') << what << ": " << message;
  for (const char* driver_word : {"PostgreSQL", "connection", "server", "socket", "SQL"}) {
    EXPECT_EQ(message.find(driver_word), std::string::npos) << what << ": " << message;
  }
}

TEST(DatabaseOutage, AnswersWithASentenceWhileDownAndRecoversWithoutARestart) {
  PrivateCluster cluster;
  auto database = std::make_shared<TestDatabase>(cluster.url());
  TestServer server(database);
  auto token = server.sign_up("outage@example.com");

  // Writers keep creating items while the database goes away under them.
  std::mutex mutex;
  std::set<std::string> saved;
  std::set<unsigned> statuses;
  std::atomic<bool> writing{true};
  std::vector<std::thread> writers;
  for (int t = 0; t < 3; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; writing; ++i) {
        auto body = sealed("writer " + std::to_string(t) + " item " + std::to_string(i));
        body["type"] = "note";
        auto reply = server.post("/api/vault/items", body, token);
        std::lock_guard lock(mutex);
        statuses.insert(reply.status);
        if (reply.status == 201u) saved.insert(reply.json["data"]["id"].get<std::string>());
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  cluster.stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  writing = false;
  for (auto& w : writers) w.join();
  EXPECT_FALSE(saved.empty());
  EXPECT_TRUE(statuses.count(503u));
  for (unsigned status : statuses) EXPECT_TRUE(status == 201u || status == 503u) << status;

  expect_unavailable(server.get("/api/vault/items", token), "list");
  expect_unavailable(server.get("/api/auth/me", token), "me");
  expect_unavailable(
      server.post("/api/auth/login", {{"email", "outage@example.com"},
                                      {"auth_key_hash", auth_key_for("outage@example.com")}}),
      "login");
  auto note = sealed("while down");
  note["type"] = "note";
  expect_unavailable(server.post("/api/vault/items", note, token), "create");
  EXPECT_EQ(server.get("/").status, 200u) << "the website needs no database";

  cluster.start();
  auto list = server.get("/api/vault/items", token);
  ASSERT_EQ(list.status, 200u) << list.body;
  std::set<std::string> listed;
  for (const auto& item : list.json["data"]) listed.insert(item["id"].get<std::string>());
  for (const auto& id : saved) EXPECT_TRUE(listed.count(id)) << "lost item " << id;
  EXPECT_EQ(server.post("/api/vault/items", note, token).status, 201u);
  auto again = server.post(
      "/api/auth/login",
      {{"email", "outage@example.com"}, {"auth_key_hash", auth_key_for("outage@example.com")}});
  EXPECT_EQ(again.status, 200u) << again.body;
}

}  // namespace
}  // namespace orvelle::testing
