// Share links: creation rules, the state table of the public calls, one-time links under
// concurrent opens, PIN lockout and the per-client limit on failed opens.
#include <gtest/gtest.h>

#include <thread>

#include "test_server.h"
#include "util/time_format.h"

namespace orvelle::testing {
namespace {

// Every dead link answers with this same message, whatever made it dead.
const char* const kDead = "This link has expired, was already viewed or was revoked.";
const std::string kPin = "1234";

struct Owner {
  std::string token;
  std::string item;
};

Owner owner_with_item(TestServer& server, const std::string& email) {
  Owner owner{server.sign_up(email), ""};
  owner.item = server.create_item(owner.token)["id"];
  return owner;
}

// Formats a time relative to the server's own test clock, so expiry checks use the same clock; a
// negative offset gives the past and `{}` gives now.
std::string in(TestServer& server, std::chrono::minutes from_now) {
  return format_timestamp(server.clock().now() + from_now);
}

// One-time is off unless `extra` turns it on; fields in `extra` replace or add to the sealed body.
nlohmann::json link_body(const nlohmann::json& extra = nlohmann::json::object()) {
  auto body = sealed("shared item");
  body["one_time"] = false;
  for (auto& [k, v] : extra.items()) body[k] = v;
  return body;
}

std::string create_link(TestServer& server, const Owner& owner, const nlohmann::json& extra) {
  auto reply =
      server.post("/api/vault/items/" + owner.item + "/share", link_body(extra), owner.token);
  EXPECT_EQ(reply.status, 201u) << reply.body;
  return reply.json["data"]["uuid"];
}

// Sends no account token; the PIN key is left out entirely when none is given, which differs from
// sending an empty PIN.
Reply open(TestServer& server, const std::string& uuid,
           const std::optional<std::string>& pin = std::nullopt) {
  nlohmann::json body = nlohmann::json::object();
  if (pin) body["pin"] = *pin;
  return server.post("/api/share/" + uuid + "/open", body);
}

TEST(ShareLinks, CreateAnswersTheRulesAndKeepsOnlyAHashOfThePin) {
  TestServer server;
  auto owner = owner_with_item(server, "sharer@example.com");
  // The PIN "  4 " is accepted: four characters, spaces included, meet the minimum that "123"
  // misses.
  auto reply = server.post("/api/vault/items/" + owner.item + "/share",
                           link_body({{"pin", "  4 "},
                                      {"one_time", true},
                                      {"expires_at", in(server, std::chrono::minutes(60))}}),
                           owner.token);
  ASSERT_EQ(reply.status, 201u) << reply.body;
  auto data = reply.json["data"];
  EXPECT_EQ(data["one_time"], true);
  EXPECT_EQ(data["has_pin"], true);
  auto expires = parse_timestamp(data["expires_at"].get<std::string>());
  ASSERT_TRUE(expires);
  // The stored expiry may differ from the requested one by less than five seconds.
  EXPECT_LT(std::chrono::abs(*expires - (server.clock().now() + std::chrono::minutes(60))),
            std::chrono::seconds(5));
  auto stored = server.db().query_one("SELECT pin_verifier FROM share_links WHERE id = ?",
                                      {data["uuid"].get<std::string>()});
  ASSERT_TRUE(stored);
  // Only an argon2id hash is stored, and the PIN as sent does not appear in it.
  EXPECT_EQ(stored->text(0).rfind("$argon2id$", 0), 0u);
  EXPECT_EQ(stored->text(0).find("  4 "), std::string::npos);

  auto plain = server.post("/api/vault/items/" + owner.item + "/share", link_body(), owner.token);
  EXPECT_EQ(plain.json["data"]["has_pin"], false);
  EXPECT_EQ(plain.json["data"]["expires_at"], nullptr);
}

TEST(ShareLinks, CreateRefusesBadRulesAndItemsTheCallerMayNotShare) {
  TestServer server;
  auto owner = owner_with_item(server, "rules@example.com");
  auto other = owner_with_item(server, "other@example.com");
  struct Case {
    const char* what;
    nlohmann::json extra;
    const char* field;
  };
  // Each case must be refused with 422 and name its own field in `errors`.
  const Case cases[] = {
      {"three-character PIN", {{"pin", "123"}}, "pin"},
      {"129-character PIN", {{"pin", std::string(129, '7')}}, "pin"},
      {"expiry in the past", {{"expires_at", in(server, std::chrono::minutes(-1))}}, "expires_at"},
      {"expiry beyond a year",
       {{"expires_at", in(server, std::chrono::hours(24 * 366))}},
       "expires_at"},
      {"expiry not a timestamp", {{"expires_at", "tomorrow"}}, "expires_at"},
      {"one_time not a boolean", {{"one_time", "yes"}}, "one_time"},
      {"IV of 8 bytes", {{"iv", "AAAAAAAAAAA="}}, "iv"},
      {"unknown field", {{"key", "never sent"}}, "key"},
  };
  for (const auto& c : cases) {
    auto reply =
        server.post("/api/vault/items/" + owner.item + "/share", link_body(c.extra), owner.token);
    EXPECT_EQ(reply.status, 422u) << c.what;
    EXPECT_TRUE(reply.json["errors"].contains(c.field)) << c.what << ": " << reply.body;
  }
  // Another account's item, an unknown one and one in the trash all look the same.
  EXPECT_EQ(
      server.post("/api/vault/items/" + other.item + "/share", link_body(), owner.token).status,
      404u);
  EXPECT_EQ(server.post("/api/vault/items/nope/share", link_body(), owner.token).status, 404u);
  // Puts the item in the trash directly, with `deleted_at` set to now.
  server.db().execute("UPDATE items SET deleted_at = ? WHERE id = ?", {in(server, {}), owner.item});
  EXPECT_EQ(
      server.post("/api/vault/items/" + owner.item + "/share", link_body(), owner.token).status,
      404u);
  EXPECT_EQ(server.post("/api/vault/items/" + owner.item + "/share", link_body(), "").status, 401u);
  // No refused call left a link behind.
  auto count = server.db().query_one("SELECT COUNT(*) FROM share_links");
  EXPECT_EQ(count->integer(0), 0);
}

enum class State { live, expired, consumed, locked, revoked, item_trashed, item_deleted };
enum class Call { metadata, open, wrong_pin, creator_revoke };

// Gives each state a readable name for the per-cell trace.
const char* name(State s) {
  switch (s) {
    case State::live:
      return "live";
    case State::expired:
      return "expired";
    case State::consumed:
      return "consumed";
    case State::locked:
      return "locked";
    case State::revoked:
      return "revoked";
    case State::item_trashed:
      return "item in the trash";
    case State::item_deleted:
      return "item deleted";
  }
  return "";
}

// Every link is a one-time link with a PIN, brought into `state` the way it happens for real.
std::string link_in_state(TestServer& server, const Owner& owner, State state) {
  // Every link has a PIN and is one-time; only the expired state also gets a 60-minute expiry,
  // which the clock then passes by one minute.
  nlohmann::json extra = {{"pin", kPin}, {"one_time", true}};
  if (state == State::expired) extra["expires_at"] = in(server, std::chrono::minutes(60));
  std::string uuid = create_link(server, owner, extra);
  switch (state) {
    case State::live:
      break;
    case State::expired:
      server.clock().advance(std::chrono::minutes(61));
      break;
    case State::consumed:
      EXPECT_EQ(open(server, uuid, kPin).status, 200u);
      break;
    case State::locked:
      // Five wrong PINs are what locks a link, the same countdown the PIN test walks through.
      for (int i = 0; i < 5; ++i) EXPECT_EQ(open(server, uuid, "0000").status, 403u);
      break;
    case State::revoked:
      EXPECT_EQ(server.del("/api/share/" + uuid, owner.token).status, 204u);
      break;
    case State::item_trashed:
      server.db().execute("UPDATE items SET deleted_at = ? WHERE id = ?",
                          {in(server, {}), owner.item});
      break;
    case State::item_deleted:
      // Force delete needs the item in the trash first, so it is trashed before being deleted for
      // good.
      server.db().execute("UPDATE items SET deleted_at = ? WHERE id = ?",
                          {in(server, {}), owner.item});
      EXPECT_EQ(server.del("/api/vault/items/" + owner.item + "/force", owner.token).status, 204u);
      break;
  }
  return uuid;
}

// Seven states by four calls gives 28 cells, each with its own owner, item and link.
TEST(ShareLinks, EveryDeadStateAnswersTheSameAndOnlyTheCreatorRevokes) {
  TestServer server;
  auto stranger = server.sign_up("stranger@example.com");
  const State states[] = {State::live,    State::expired,      State::consumed,    State::locked,
                          State::revoked, State::item_trashed, State::item_deleted};
  const Call calls[] = {Call::metadata, Call::open, Call::wrong_pin, Call::creator_revoke};
  int n = 0;
  for (Call call : calls) {
    for (State state : states) {
      SCOPED_TRACE(std::string(name(state)) + " / call " + std::to_string(int(call)));
      // A fresh owner and item per cell; the failed-open window is left behind each time.
      server.clock().advance(std::chrono::minutes(16));
      // `n` keeps each cell's sign-up email unique.
      auto owner = owner_with_item(server, "owner" + std::to_string(n++) + "@example.com");
      std::string uuid = link_in_state(server, owner, state);
      bool live = state == State::live;
      switch (call) {
        case Call::metadata: {
          auto reply = server.get("/api/share/" + uuid);
          if (live) {
            ASSERT_EQ(reply.status, 200u);
            EXPECT_EQ(
                reply.json,
                (nlohmann::json{{"has_pin", true}, {"one_time", true}, {"expires_at", nullptr}}));
            // Reading the rules never uses up the view.
            EXPECT_EQ(open(server, uuid, kPin).status, 200u);
          } else {
            EXPECT_EQ(reply.status, 404u);
            EXPECT_EQ(reply.message(), kDead);
          }
          break;
        }
        case Call::open: {
          auto reply = open(server, uuid, kPin);
          if (live) {
            ASSERT_EQ(reply.status, 200u);
            EXPECT_EQ(reply.json["ciphertext"], sealed("shared item")["ciphertext"]);
            EXPECT_EQ(reply.json["iv"], sealed("shared item")["iv"]);
          } else {
            EXPECT_EQ(reply.status, 404u);
            EXPECT_EQ(reply.message(), kDead);
          }
          break;
        }
        case Call::wrong_pin: {
          auto reply = open(server, uuid, "9999");
          if (live) {
            EXPECT_EQ(reply.status, 403u);
            // The first wrong PIN leaves four of the five tries.
            EXPECT_EQ(reply.message(), "Wrong PIN. 4 tries left.");
            // A wrong PIN never uses up the one view.
            EXPECT_EQ(open(server, uuid, kPin).status, 200u);
          } else {
            EXPECT_EQ(reply.status, 404u);
            EXPECT_EQ(reply.message(), kDead);
          }
          break;
        }
        case Call::creator_revoke: {
          EXPECT_EQ(server.del("/api/share/" + uuid, stranger).status, 404u);
          // Revoking twice answers 204 both times, and so does revoking a link already dead in any
          // state.
          EXPECT_EQ(server.del("/api/share/" + uuid, owner.token).status, 204u);
          EXPECT_EQ(server.del("/api/share/" + uuid, owner.token).status, 204u);
          EXPECT_EQ(open(server, uuid, kPin).status, 404u);
          break;
        }
      }
      // Every cell ends with a dead link, and whatever killed it, its sealed copy is gone.
      EXPECT_EQ(server.get("/api/share/" + uuid).status, 404u);
      // The row is kept but its sealed ciphertext is cleared.
      auto row = server.db().query_one("SELECT ciphertext FROM share_links WHERE id = ?", {uuid});
      ASSERT_TRUE(row);
      EXPECT_TRUE(row->is_null(0));
    }
  }
}

TEST(ShareLinks, ConcurrentOpensOfAOneTimeLinkGiveExactlyOneItem) {
  TestServer server;
  auto owner = owner_with_item(server, "race@example.com");
  // No PIN, so every open needs only the uuid.
  std::string uuid = create_link(server, owner, {{"one_time", true}});
  std::vector<unsigned> statuses(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    threads.emplace_back([&, i] { statuses[i] = open(server, uuid).status; });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200u), 1);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 404u), 7);
  auto row =
      server.db().query_one("SELECT ciphertext, consumed_at FROM share_links WHERE id = ?", {uuid});
  EXPECT_TRUE(row->is_null(0));
  // The winning open clears the ciphertext and records when the link was consumed.
  EXPECT_FALSE(row->is_null(1));
}

TEST(ShareLinks, WrongPinsCountDownThenLockAndOpensAreLimitedPerClient) {
  TestServer server;
  auto owner = owner_with_item(server, "pins@example.com");
  std::string uuid = create_link(server, owner, {{"pin", kPin}});
  // Opening without a PIN counts as a failed open: with five wrong PINs and the locked open below,
  // that makes seven.
  EXPECT_EQ(open(server, uuid).message(), "Enter the PIN for this link.");
  const char* expected[] = {"Wrong PIN. 4 tries left.", "Wrong PIN. 3 tries left.",
                            "Wrong PIN. 2 tries left.", "Wrong PIN. 1 try left.",
                            "Wrong PIN. This link is now locked."};
  for (const char* message : expected) {
    auto reply = open(server, uuid, "4321");
    EXPECT_EQ(reply.status, 403u);
    EXPECT_EQ(reply.message(), message);
  }
  // Locked for good, even with the right PIN.
  EXPECT_EQ(open(server, uuid, kPin).message(), kDead);

  // Seven failures so far from this address; the limit allows thirty per window.
  std::string live = create_link(server, owner, {});
  // i runs from 7 to 29, 23 more failures on unknown links, for a total of 30.
  for (int i = 7; i < 30; ++i) EXPECT_EQ(open(server, "unknown-" + std::to_string(i)).status, 404u);
  // The 31st call is refused even for a live link, and metadata reads are limited the same way.
  EXPECT_EQ(open(server, live).status, 429u);
  EXPECT_EQ(server.get("/api/share/" + live).status, 429u);
  // 16 minutes later the failures have left the window and the live link opens.
  server.clock().advance(std::chrono::minutes(16));
  EXPECT_EQ(open(server, live).status, 200u);
}

TEST(ShareLinks, ViewerPageIsOneStaticPageWithStrictHeaders) {
  TestServer server;
  auto page = server.get("/share/" + std::string("any-id"));
  auto script = server.get("/share-viewer.js");
  auto style = server.get("/share-viewer.css");
  for (const auto* reply : {&page, &script, &style}) EXPECT_EQ(reply->status, 200u);
  EXPECT_NE(page.body.find("/share-viewer.js"), std::string::npos);
  // The page does not depend on the link id; the script in the browser handles the id.
  EXPECT_EQ(page.body, server.get("/share/other-id").body);
  // A raw request is used so the response headers can be searched as text.
  auto raw = server.raw("GET /share/abc HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_NE(raw.find("Content-Security-Policy: default-src 'none'; script-src 'self';"),
            std::string::npos);
  EXPECT_NE(raw.find("Referrer-Policy: no-referrer"), std::string::npos);
  EXPECT_NE(raw.find("Cache-Control: no-store"), std::string::npos);
}

}  // namespace
}  // namespace orvelle::testing
