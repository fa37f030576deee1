// GET /api/vault/events: the first event, an event after each change, the end when the token
// ends, the cap per account, keep-alives, two instances on one PostgreSQL database, and a
// shutdown with streams open.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "organizations_fixture.h"
#include "test_server.h"

namespace orvelle::testing {
namespace {

// A client of the event stream on a plain socket: the head, then one block (an event or a
// comment, up to its blank line) at a time. A read gives up after a minute, so a broken service
// fails the test instead of hanging it.
class EventStream {
 public:
  EventStream(unsigned short port, const std::string& token) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval limit{60, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    std::string request = "GET /api/vault/events HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                          "Accept: text/event-stream\r\n";
    if (!token.empty()) request += "Authorization: Bearer " + token + "\r\n";
    request += "\r\n";
    ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL);
    auto end = read_until("\r\n\r\n");
    if (!end) return;
    std::string head = raw_.substr(0, *end);
    raw_.erase(0, *end + 4);
    status = static_cast<unsigned>(std::stoul(head.substr(9, 3)));
    std::size_t at = head.find("\r\n");
    while (at != std::string::npos && at + 2 < head.size()) {
      auto next = head.find("\r\n", at + 2);
      std::string line = head.substr(at + 2, next == std::string::npos ? next : next - at - 2);
      auto colon = line.find(':');
      std::string name = line.substr(0, colon);
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
      at = next;
    }
    chunked_ = headers["transfer-encoding"] == "chunked";
    if (status != 200) {
      // A plain answer with a length: its body is what follows the head.
      std::size_t length = std::stoul(headers["content-length"]);
      while (raw_.size() < length && fill()) {
      }
      body = raw_.substr(0, length);
    }
  }
  ~EventStream() { close(); }
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  // The next block without its blank line; none once the service ended the stream.
  std::optional<std::string> next() {
    for (;;) {
      if (auto end = text_.find("\n\n"); end != std::string::npos) {
        std::string block = text_.substr(0, end);
        text_.erase(0, end + 2);
        return block;
      }
      if (ended_ || !decode_more()) return std::nullopt;
    }
  }

  // The next event's vault revision, skipping keep-alives; none once the stream ended.
  std::optional<long> next_revision() {
    while (auto block = next()) {
      if (block->rfind("event: vault\ndata: ", 0) != 0) continue;
      auto data = nlohmann::json::parse(block->substr(block->find("data: ") + 6));
      return data.at("vault_revision").get<long>();
    }
    return std::nullopt;
  }

  unsigned status = 0;
  std::map<std::string, std::string> headers;
  std::string body;

 private:
  bool fill() {
    char buffer[4096];
    auto n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    raw_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  std::optional<std::size_t> read_until(const std::string& marker) {
    for (;;) {
      if (auto at = raw_.find(marker); at != std::string::npos) return at;
      if (!fill()) return std::nullopt;
    }
  }

  // Moves one chunk from the wire into the event text; false at the end of the stream.
  bool decode_more() {
    if (!chunked_) {
      if (!fill()) return false;
      text_ += raw_;
      raw_.clear();
      return true;
    }
    auto line = read_until("\r\n");
    if (!line) return false;
    std::size_t size = std::stoul(raw_.substr(0, *line), nullptr, 16);
    raw_.erase(0, *line + 2);
    if (size == 0) {
      ended_ = true;
      return false;
    }
    while (raw_.size() < size + 2)
      if (!fill()) return false;
    text_ += raw_.substr(0, size);
    raw_.erase(0, size + 2);
    return true;
  }

  int fd_ = -1;
  std::string raw_;   // bytes as they came
  std::string text_;  // the stream's text, chunks joined
  bool chunked_ = false;
  bool ended_ = false;
};

long vault_revision(TestServer& server, const std::string& token) {
  return server.get("/api/vault/items", token).json["vault_revision"].get<long>();
}

// Reads events until one names `revision` (bursts may be told as one); false if the stream ends.
bool hears_revision(EventStream& stream, long revision) {
  while (auto heard = stream.next_revision()) {
    if (*heard >= revision) return *heard == revision;
  }
  return false;
}

TEST(VaultEvents, FirstEventThenOneForEachChange) {
  TestServer server;
  std::string token = server.sign_up("events@example.com");
  server.create_item(token);
  EventStream stream(server.port(), token);
  ASSERT_EQ(stream.status, 200u);
  EXPECT_EQ(stream.headers["content-type"], "text/event-stream");
  EXPECT_EQ(stream.headers["cache-control"], "no-store");
  EXPECT_EQ(stream.headers["x-accel-buffering"], "no");
  long now = vault_revision(server, token);
  EXPECT_EQ(stream.next(), "event: vault\ndata: {\"vault_revision\": " + std::to_string(now) + "}");

  // A creation, an update, archiving and deleting a vault each move the revision.
  auto item = server.create_item(token);
  ASSERT_TRUE(hears_revision(stream, vault_revision(server, token)));
  const std::string path = "/api/vault/items/" + item["id"].get<std::string>();
  ASSERT_EQ(server.put(path, sealed("edited"), token).status, 200u);
  ASSERT_TRUE(hears_revision(stream, vault_revision(server, token)));
  ASSERT_EQ(server.request("PATCH", path + "/archive", std::nullopt, token).status, 200u);
  ASSERT_TRUE(hears_revision(stream, vault_revision(server, token)));

  // Another account's change wakes nothing here: the next event is this account's own.
  std::string other = server.sign_up("other@example.com");
  server.create_item(other);
  server.create_item(token);
  EXPECT_EQ(stream.next_revision(), vault_revision(server, token));
}

TEST(VaultEvents, NoTokenOrAnEndedOneIsRefused) {
  TestServer server;
  std::string token = server.sign_up("refused@example.com");
  EventStream none(server.port(), "");
  EXPECT_EQ(none.status, 401u);
  ASSERT_EQ(server.post("/api/auth/logout", nlohmann::json::object(), token).status, 204u);
  EventStream ended(server.port(), token);
  EXPECT_EQ(ended.status, 401u);
}

// Every way a token ends closes the streams opened with it, and only those.
TEST(VaultEvents, TheStreamEndsWithItsToken) {
  struct Case {
    const char* name;
    std::function<void(TestServer&, const std::string& streamed, const std::string& other)> end;
  };
  const std::vector<Case> cases = {
      {"sign-out",
       [](TestServer& s, const std::string& streamed, const std::string&) {
         ASSERT_EQ(s.post("/api/auth/logout", nlohmann::json::object(), streamed).status, 204u);
       }},
      {"revoked from another session",
       [](TestServer& s, const std::string& streamed, const std::string& other) {
         std::string id;
         const auto sessions = s.get("/api/sessions", other).json["data"];
         for (const auto& session : sessions)
           if (!session["is_current"].get<bool>()) id = session["id"];
         ASSERT_EQ(s.del("/api/sessions/" + id, other).status, 204u);
         (void)streamed;
       }},
      {"every other session ended",
       [](TestServer& s, const std::string&, const std::string& other) {
         ASSERT_EQ(s.del("/api/sessions/other", other).status, 204u);
       }},
      {"master password changed on another session",
       [](TestServer& s, const std::string&, const std::string& other) {
         auto reply = s.post("/api/auth/change-password",
                             {{"current_auth_key_hash", auth_key_for("ends@example.com")},
                              {"new_auth_key_hash", auth_key_for("new key")},
                              {"new_salt", "new salt"},
                              {"new_kdf_iterations", 600000}},
                             other);
         ASSERT_EQ(reply.status, 200u) << reply.body;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server;
    std::string streamed = server.sign_up("ends@example.com");
    std::string other = server.login("ends@example.com");
    EventStream stream(server.port(), streamed);
    EventStream stays(server.port(), other);
    ASSERT_EQ(stream.status, 200u);
    ASSERT_TRUE(stream.next_revision());
    ASSERT_TRUE(stays.next_revision());
    c.end(server, streamed, other);
    // Read to the end: keep-alives aside, nothing more comes.
    EXPECT_EQ(stream.next_revision(), std::nullopt);
    // The other session's stream is still open and hears the next change.
    server.create_item(other);
    EXPECT_TRUE(hears_revision(stays, vault_revision(server, other)));
  }
}

TEST(VaultEvents, TheNinthStreamOfAnAccountIsRefusedUntilOneCloses) {
  TestServer server;  // two worker threads: open streams must not hold them
  std::string token = server.sign_up("many@example.com");
  std::vector<std::unique_ptr<EventStream>> streams;
  for (int i = 0; i < 8; ++i) {
    streams.push_back(std::make_unique<EventStream>(server.port(), token));
    ASSERT_EQ(streams.back()->status, 200u);
    ASSERT_TRUE(streams.back()->next_revision());
  }
  EventStream ninth(server.port(), token);
  EXPECT_EQ(ninth.status, 429u);
  auto refusal = nlohmann::json::parse(ninth.body);
  EXPECT_EQ(refusal["message"],
            "This account already has 8 windows listening for vault changes. Close the app in a "
            "window or on a device you are not using, then try again.");
  // Another account is not affected, and ordinary requests are answered meanwhile.
  std::string other = server.sign_up("few@example.com");
  EventStream others(server.port(), other);
  EXPECT_EQ(others.status, 200u);

  // A client that leaves frees its place as soon as the service hears it go.
  streams.back()->close();
  streams.pop_back();
  for (;;) {
    EventStream again(server.port(), token);
    if (again.status == 200u) break;
    ASSERT_EQ(again.status, 429u);
  }
}

TEST(VaultEvents, AKeepAliveFollowsAQuietSpell) {
  TestServer server([](ServiceConfig& c) { c.event_keep_alive = std::chrono::milliseconds(50); });
  std::string token = server.sign_up("quiet@example.com");
  EventStream stream(server.port(), token);
  ASSERT_TRUE(stream.next_revision());
  EXPECT_EQ(stream.next(), ": keep-alive");
  EXPECT_EQ(stream.next(), ": keep-alive");
}

// A member hears of changes to the organization's items, which move no vault revision.
TEST(VaultEvents, OrganizationItemChangesReachTheirMembers) {
  TestServer server;
  std::string owner = server.sign_up("owner@example.com");
  auto org = create_organization(server, owner, "Acme");
  auto body = sealed("shared login");
  body["type"] = "login";
  body["org_vault_id"] = org["id"];
  body["collection_ids"] = {org["default_collection_id"]};
  body["item_key_wraps"] = {{{"collection_id", org["default_collection_id"]},
                             {"wrapped_item_key", crypto::base64_encode(std::string(60, 'k'))},
                             {"wrapped_item_key_iv", crypto::base64_encode(std::string(12, 'i'))},
                             {"key_version", 1}}};
  EventStream stream(server.port(), owner);
  auto first = stream.next_revision();
  ASSERT_TRUE(first);
  auto created = server.post("/api/vault/items", body, owner);
  ASSERT_EQ(created.status, 201u) << created.body;
  EXPECT_EQ(stream.next_revision(), first);
  auto path = "/api/vault/items/" + created.json["data"]["id"].get<std::string>();
  ASSERT_EQ(server.put(path, sealed("changed"), owner).status, 200u);
  EXPECT_EQ(stream.next_revision(), first);
}

TEST(VaultEvents, AWriteOnOneInstanceReachesAStreamOnAnother) {
  if (!testing_postgres()) {
    GTEST_SKIP() << "SQLite tells only its own process; instances share notices on PostgreSQL";
  }
  auto database = std::make_shared<TestDatabase>();
  TestServer first(database);
  TestServer second(database);
  std::string token = first.sign_up("two@example.com");
  EventStream stream(second.port(), token);
  ASSERT_EQ(stream.status, 200u);
  ASSERT_TRUE(stream.next_revision());
  first.create_item(token);
  EXPECT_TRUE(hears_revision(stream, vault_revision(first, token)));
  // A sign-out through the first ends the stream held by the second.
  ASSERT_EQ(first.post("/api/auth/logout", nlohmann::json::object(), token).status, 204u);
  EXPECT_EQ(stream.next_revision(), std::nullopt);
}

TEST(VaultEvents, ShutdownDoesNotWaitForOpenStreams) {
  auto server = std::make_unique<TestServer>();
  std::string token = server->sign_up("shutdown@example.com");
  EventStream stream(server->port(), token);
  ASSERT_TRUE(stream.next_revision());
  server.reset();
  EXPECT_EQ(stream.next_revision(), std::nullopt);
}

}  // namespace
}  // namespace orvelle::testing
