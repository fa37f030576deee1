// Changes since a cursor: what changed and what was deleted, and the cursors that must load the
// whole vault again.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "test_server.h"

namespace orvelle::testing {
namespace {

constexpr auto kDay = std::chrono::hours(24);

std::string path_of(const std::string& id) { return "/api/vault/items/" + id; }

// The cursor is the revision's JSON text, so revision 7 gives "7".
std::string cursor_of(TestServer& server, const std::string& token) {
  return server.get("/api/vault/items", token).json["vault_revision"].dump();
}

// Accepts either bare id strings, as in deleted, or records carrying an id.
std::set<std::string> ids_of(const nlohmann::json& records) {
  std::set<std::string> ids;
  for (const auto& r : records)
    ids.insert(r.is_string() ? r.get<std::string>() : r["id"].get<std::string>());
  return ids;
}

// Archived now, in the trash after 31 days.
void trash(TestServer& server, const std::string& token, const std::string& id) {
  server.request("PATCH", path_of(id) + "/archive", std::nullopt, token);
  server.clock().advance(31 * kDay);
  // The list read happens at the later time, so the 31 days take effect before the caller takes
  // its next cursor.
  server.get("/api/vault/items", token);
}

TEST(ItemChanges, AnswerTheRecordsChangedAndTheIdsDeletedSinceTheCursor) {
  TestServer server;
  auto token = server.sign_up("changes@example.com");
  std::string edited = server.create_item(token)["id"];
  std::string untouched = server.create_item(token, "note")["id"];
  std::string deleted = server.create_item(token, "card")["id"];
  std::string expired = server.create_item(token, "identity")["id"];
  // Trashed before the start cursor, so its forced deletion afterwards shows up only as a
  // tombstone.
  trash(server, token, deleted);
  auto start = cursor_of(server, token);

  auto edit = sealed("edited");
  edit["name"] = "Edited";
  ASSERT_EQ(server.put(path_of(edited), edit, token).status, 200u);
  ASSERT_EQ(server.del(path_of(deleted) + "/force", token).status, 204u);
  std::string created = server.create_item(token, "note")["id"];

  auto changes = server.get("/api/vault/items?since=" + start, token);
  ASSERT_EQ(changes.status, 200u) << changes.body;
  // untouched and expired did not change after start, so they are absent; the deleted item is
  // absent from data because it appears in deleted.
  EXPECT_EQ(ids_of(changes.json["data"]), (std::set<std::string>{edited, created}));
  for (const auto& record : changes.json["data"]) {
    // Each changed record must match what the single-item read returns.
    EXPECT_EQ(record, server.get(path_of(record["id"]), token).json["data"]);
  }
  EXPECT_EQ(changes.json["deleted"], nlohmann::json::array({deleted}));
  auto list = server.get("/api/vault/items", token).json;
  EXPECT_EQ(changes.json["vault_revision"], list["vault_revision"]);
  EXPECT_EQ(changes.json["cursor"], list["vault_revision"].dump());
  EXPECT_FALSE(ids_of(list["data"]).count(deleted));
  EXPECT_TRUE(ids_of(list["data"]).count(untouched));

  // Nothing since the new cursor.
  std::string next = changes.json["cursor"];
  auto nothing = server.get("/api/vault/items?since=" + next, token).json;
  EXPECT_EQ(nothing["data"], nlohmann::json::array());
  EXPECT_EQ(nothing["deleted"], nlohmann::json::array());

  // Retention counts as a change: the move to the trash, then the deletion for good.
  server.request("PATCH", path_of(expired) + "/archive", std::nullopt, token);
  // The cursor is taken after archiving, so the reads below see only what retention does.
  next = server.get("/api/vault/items?since=" + next, token).json["cursor"];
  server.clock().advance(31 * kDay);
  auto moved = server.get("/api/vault/items?since=" + next, token).json;
  // After 31 days the move to the trash appears as a changed record with deleted_at set; 31 days
  // later the item is gone for good and appears only among the ids in deleted.
  ASSERT_EQ(ids_of(moved["data"]), std::set<std::string>{expired});
  EXPECT_FALSE(moved["data"][0]["deleted_at"].is_null());
  next = moved["cursor"];
  server.clock().advance(31 * kDay);
  auto purged = server.get("/api/vault/items?since=" + next, token).json;
  EXPECT_EQ(purged["data"], nlohmann::json::array());
  EXPECT_EQ(purged["deleted"], nlohmann::json::array({expired}));
}

TEST(ItemChanges, CursorsThatChangesCannotBringUpToDateAskForAFullResync) {
  TestServer server;
  auto token = server.sign_up("resync@example.com");
  std::string id = server.create_item(token)["id"];
  trash(server, token, id);
  auto before_deletion = cursor_of(server, token);
  ASSERT_EQ(server.del(path_of(id) + "/force", token).status, 204u);
  auto after_deletion = cursor_of(server, token);

  // The cursor functions run in array order and some change the clock or account, so later cases
  // see the effects of earlier ones.
  struct Case {
    const char* what;
    std::function<std::string()> cursor;  // may change the account first
    unsigned status;
  };
  const Case cases[] = {
      {"not a number", [] { return std::string("abc"); }, 400u},
      {"negative", [] { return std::string("-1"); }, 400u},
      {"from the future", [&] { return std::to_string(std::stoll(after_deletion) + 5); }, 410u},
      {"within the tombstones' keep", [&] { return before_deletion; }, 200u},
      {"older than a dropped tombstone",
       [&] {
         // Moving 91 days on drops the tombstone, so the same before_deletion cursor that got 200
         // just above now gets 410.
         server.clock().advance(91 * kDay);
         return before_deletion;
       },
       410u},
      {"issued at the deletion, after the tombstone was dropped", [&] { return after_deletion; },
       200u},
      {"from before travel mode was switched on",
       [&] {
         // The cursor is taken before travel mode is switched, so switching either way makes it
         // unusable.
         auto at = cursor_of(server, token);
         server.post("/api/auth/travel-mode", {{"enabled", true}}, token);
         return at;
       },
       410u},
      {"from before travel mode was switched off",
       [&] {
         auto at = cursor_of(server, token);
         server.post("/api/auth/travel-mode", {{"enabled", false}}, token);
         return at;
       },
       410u},
  };
  for (const auto& c : cases) {
    auto reply = server.get("/api/vault/items?since=" + c.cursor(), token);
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
    // A 410 must carry full_resync true and a message telling the client to load the whole vault
    // again.
    if (reply.status == 410u) {
      EXPECT_EQ(reply.json["full_resync"], true) << c.what;
      EXPECT_FALSE(reply.message().empty()) << c.what;
    }
  }
}

}  // namespace
}  // namespace orvelle::testing
