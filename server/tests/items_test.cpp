// Vault items: the record form, each operation, retention and travel mode.
#include <gtest/gtest.h>

#include "test_server.h"

namespace orvelle::testing {
namespace {

// Returns the id of the first vault that /api/vaults lists for this token; the first test shows a
// new item is linked to exactly that vault. The nlohmann conversion to std::string throws if the
// id is missing or is not a string.
std::string default_vault(TestServer& server, const std::string& token) {
  return server.get("/api/vaults", token).json["data"][0]["id"];
}

TEST(Items, CreateListAndGetCarryEveryRecordField) {
  TestServer server;
  auto token = server.sign_up("items@example.com");
  auto body = sealed("payload");
  body["type"] = "card";
  auto created = server.post("/api/vault/items", body, token);
  ASSERT_EQ(created.status, 201u) << created.body;
  const auto& record = created.json["data"];
  EXPECT_EQ(record["type"], "card");
  EXPECT_EQ(record["ciphertext"], body["ciphertext"]);
  EXPECT_EQ(record["iv"], body["iv"]);
  // A new item is active, personal and in no collection: archived_at, deleted_at and org_vault_id
  // are JSON null, and collections is an empty array rather than an absent key.
  EXPECT_TRUE(record["archived_at"].is_null());
  EXPECT_TRUE(record["deleted_at"].is_null());
  EXPECT_TRUE(record["org_vault_id"].is_null());
  EXPECT_EQ(record["collections"], nlohmann::json::array());
  // vault_ids holds exactly one entry, the account's default vault.
  EXPECT_EQ(record["vault_ids"], nlohmann::json::array({default_vault(server, token)}));
  EXPECT_FALSE(record["updated_at"].get<std::string>().empty());

  auto list = server.get("/api/vault/items", token);
  ASSERT_EQ(list.json["data"].size(), 1u);
  // The listed record must equal the created one field for field, and so must the single read
  // below, so create, list and get all give the same record form.
  EXPECT_EQ(list.json["data"][0], record);
  EXPECT_EQ(server.get("/api/vault/items/" + record["id"].get<std::string>(), token).json["data"],
            record);
  // An id that matches no item gives 404, not an empty record.
  EXPECT_EQ(server.get("/api/vault/items/unknown-id", token).status, 404u);
}

// The list is written without building a JSON tree; its text must stay the tree's, record for
// record, whatever the stored strings hold.
TEST(Items, TheListIsTheTextOfEachRecordReadAlone) {
  TestServer server;
  auto token = server.sign_up("list-text@example.com");
  // Three items cover the writer's cases: plain ends with no vault link (an empty vault_ids),
  // archived has a non-null archived_at, and awkward sits in two vaults and carries raw stored
  // text.
  std::string plain = server.create_item(token)["id"];
  std::string archived = server.create_item(token, "note")["id"];
  std::string awkward = server.create_item(token, "card")["id"];
  server.request("PATCH", "/api/vault/items/" + archived + "/archive", std::nullopt, token);
  std::string work = server.post("/api/vaults", {{"name", "Work"}}, token).json["data"]["id"];
  // Linking awkward to the new Work vault as well as its default vault gives the two-entry
  // vault_ids checked below.
  server.db().execute("INSERT INTO item_vaults (item_id, vault_id) VALUES (?, ?)", {awkward, work});
  // Removing plain's only link leaves its vault_ids an empty array.
  server.db().execute("DELETE FROM item_vaults WHERE item_id = ?", {plain});
  // Text the service's own checks would refuse, stored directly.
  server.db().execute(
      "UPDATE items SET type = ?, ciphertext = ?, iv = ? WHERE id = ?",
      {"qu\"o\\te\t\x01", "caf\xc3\xa9 \xe2\x80\xa8 \xf0\x9f\x94\x91\n", "\x7f</script>", awkward});

  auto list = server.get("/api/vault/items", token);
  ASSERT_EQ(list.status, 200u) << list.body;
  EXPECT_EQ(list.content_type, "application/json; charset=utf-8");
  std::string expected = R"({"data":[)";
  for (const auto& record : list.json["data"]) {
    // Each single read is built as a JSON tree, so its text is the reference for the same record
    // in the list.
    auto alone = server.get("/api/vault/items/" + record["id"].get<std::string>(), token);
    ASSERT_EQ(alone.status, 200u);
    // {"data":RECORD}
    if (expected.back() != '[') expected += ',';
    // substr(8, size - 9) drops the 8-character prefix {"data": and the final brace: for the
    // 19-byte answer {"data":{"id":"a"}} it keeps the 10 bytes {"id":"a"}. This only works if the
    // single answer has no other key and no whitespace.
    expected += alone.body.substr(8, alone.body.size() - 9);
  }
  // The revision is copied from the list itself, so the comparison checks only the records and the
  // layout around them.
  expected += "],\"vault_revision\":" + list.json["vault_revision"].dump() + "}";
  // The comparison is byte for byte, so key order, escaping and separators in the list must match
  // the single reads exactly.
  EXPECT_EQ(list.body, expected);
  std::map<std::string, nlohmann::json> by_id;
  for (const auto& record : list.json["data"]) by_id[record["id"]] = record;
  ASSERT_EQ(by_id.size(), 3u);
  // The raw type written to the database comes back unchanged after escaping and parsing.
  EXPECT_EQ(by_id[awkward]["type"], "qu\"o\\te\t\x01");
  EXPECT_EQ(by_id[awkward]["vault_ids"].size(), 2u);
  EXPECT_EQ(by_id[plain]["vault_ids"], nlohmann::json::array());
  EXPECT_FALSE(by_id[archived]["archived_at"].is_null());
  EXPECT_TRUE(by_id[plain]["archived_at"].is_null());
}

TEST(Items, CreateRefusesBadInputAndStoresNothing) {
  TestServer server;
  auto token = server.sign_up("bad@example.com");
  auto good = sealed("x");
  good["type"] = "login";
  struct Case {
    std::string key;
    nlohmann::json value;
  };
  // Each case spoils one field of a valid body. "extra" is an unknown key, and a null value means
  // the key is removed (see the branch below), so {"iv", nullptr} tests a missing iv.
  const Case cases[] = {{"type", "spaceship"}, {"type", 7},     {"ciphertext", "not base64!"},
                        {"iv", "AAAA"},        {"iv", nullptr}, {"extra", true}};
  for (const auto& c : cases) {
    // Copying good each time keeps every case to a single fault.
    auto body = good;
    if (c.value.is_null())
      body.erase(c.key);
    else
      body[c.key] = c.value;
    auto reply = server.post("/api/vault/items", body, token);
    EXPECT_EQ(reply.status, 422u) << body;
    // Errors are keyed by field name, so each case checks that the server blames the field it
    // spoiled.
    EXPECT_TRUE(reply.json["errors"].contains(c.key)) << reply.body;
  }
  // No refused create left a row behind.
  EXPECT_EQ(server.get("/api/vault/items", token).json["data"].size(), 0u);
}

TEST(Items, UpdateKeepsPlaintextCopiesOnlyFromEdits) {
  TestServer server;
  auto token = server.sign_up("edit@example.com");
  std::string id = server.create_item(token)["id"];
  // Beside the sealed payload, the edit sends plaintext name and domain copies, which the server
  // keeps in columns of the items table.
  auto edit = sealed("v2");
  edit["name"] = "Bank";
  edit["domain"] = "bank.example";
  auto updated = server.put("/api/vault/items/" + id, edit, token);
  ASSERT_EQ(updated.status, 200u) << updated.body;
  EXPECT_EQ(updated.json["data"]["ciphertext"], edit["ciphertext"]);

  auto copies = [&] {
    // The copies are read straight from the items table, name first and domain second.
    auto row = server.db().query_one("SELECT name, domain FROM items WHERE id = ?", {id});
    return std::make_pair(row->optional_text(0), row->optional_text(1));
  };
  EXPECT_EQ(copies(), std::make_pair(std::optional<std::string>("Bank"),
                                     std::optional<std::string>("bank.example")));

  // A re-encryption (only ciphertext and iv) leaves the copies alone.
  EXPECT_EQ(server.put("/api/vault/items/" + id, sealed("v3"), token).status, 200u);
  // A put with only ciphertext and iv still answers 200 and keeps the name copy.
  EXPECT_EQ(copies().first, "Bank");

  // An edit without a website clears the website copy.
  auto no_domain = sealed("v4");
  no_domain["name"] = "Bank 2";
  EXPECT_EQ(server.put("/api/vault/items/" + id, no_domain, token).status, 200u);
  // Sending a name without a domain sets the domain column to NULL (an empty optional) instead of
  // keeping its old value.
  EXPECT_EQ(copies(),
            std::make_pair(std::optional<std::string>("Bank 2"), std::optional<std::string>()));

  // Plaintext copies alone, without ciphertext and iv, are refused with 422.
  EXPECT_EQ(server.put("/api/vault/items/" + id, {{"name", "only"}}, token).status, 422u);
}

TEST(Items, ArchiveToggleRestoreAndDeleteForGood) {
  TestServer server;
  auto token = server.sign_up("life@example.com");
  std::string id = server.create_item(token)["id"];
  std::string path = "/api/vault/items/" + id;

  // PATCH .../archive toggles: the first call sets archived_at and the second call clears it.
  auto archived = server.request("PATCH", path + "/archive", std::nullopt, token);
  ASSERT_EQ(archived.status, 200u);
  EXPECT_FALSE(archived.json["data"]["archived_at"].is_null());
  auto active = server.request("PATCH", path + "/archive", std::nullopt, token);
  EXPECT_TRUE(active.json["data"]["archived_at"].is_null());

  // Only retention puts items in the trash: archive, then let 30 days pass.
  server.request("PATCH", path + "/archive", std::nullopt, token);
  // 31 days exceed the 30-day archive limit. The read on the next line is enough to find the item
  // in the trash, still readable, with deleted_at set.
  server.clock().advance(std::chrono::days(31));
  auto trashed = server.get(path, token).json["data"];
  EXPECT_FALSE(trashed["deleted_at"].is_null());
  // A trashed item cannot be archived or unarchived and gets 422.
  EXPECT_EQ(server.request("PATCH", path + "/archive", std::nullopt, token).status, 422u);

  // Restoring clears both deleted_at and archived_at, so the item becomes active rather than
  // archived.
  auto restored = server.request("POST", path + "/restore", std::nullopt, token);
  ASSERT_EQ(restored.status, 200u);
  EXPECT_TRUE(restored.json["data"]["deleted_at"].is_null());
  EXPECT_TRUE(restored.json["data"]["archived_at"].is_null());

  // Restored means active again: only the trash deletes for good.
  auto refused = server.del(path + "/force", token);
  EXPECT_EQ(refused.status, 409u);
  EXPECT_EQ(refused.message(),
            "This item is not in the trash. Only items in the trash can be deleted for good.");
  // The refused forced delete left the item in place.
  EXPECT_EQ(server.get(path, token).status, 200u);
  server.request("PATCH", path + "/archive", std::nullopt, token);
  EXPECT_EQ(server.del(path + "/force", token).status, 409u);  // archived is not the trash

  // Archiving again and waiting another 31 days puts the item back in the trash, and only then
  // does the forced delete succeed with 204.
  server.clock().advance(std::chrono::days(31));
  EXPECT_EQ(server.del(path + "/force", token).status, 204u);
  EXPECT_EQ(server.get(path, token).status, 404u);
  // The server holds only this item, so a count of zero shows that deleting for good also removed
  // its vault links.
  EXPECT_EQ(server.db().query_one("SELECT COUNT(*) FROM item_vaults")->integer(0), 0);
}

TEST(Items, RetentionMovesArchivedToTrashThenDeletes) {
  TestServer server;
  auto token = server.sign_up("retention@example.com");
  std::string kept = server.create_item(token)["id"];
  std::string archived = server.create_item(token)["id"];
  server.request("PATCH", "/api/vault/items/" + archived + "/archive", std::nullopt, token);

  // Day 29 of being archived: the item is not yet in the trash.
  server.clock().advance(std::chrono::days(29));
  auto item = [&](const std::string& id) { return server.get("/api/vault/items/" + id, token); };
  EXPECT_TRUE(item(archived).json["data"]["deleted_at"].is_null());
  server.clock().advance(std::chrono::days(2));
  // Day 31: the item is in the trash.
  EXPECT_FALSE(item(archived).json["data"]["deleted_at"].is_null());
  server.clock().advance(std::chrono::days(28));
  // Day 59 is 29 days after the 30-day mark, so the trash time counts from that mark and not from
  // the read that first showed the item trashed.
  EXPECT_EQ(item(archived).status, 200u);  // in the trash 29 days: still there
  server.clock().advance(std::chrono::days(1));
  // Day 60 makes 30 trash days: the item is gone for good and reads as 404.
  EXPECT_EQ(item(archived).status, 404u);
  EXPECT_TRUE(item(kept).json["data"]["deleted_at"].is_null());  // active items never expire
}

TEST(Items, RemoveFromAVault) {
  TestServer server;
  auto token = server.sign_up("remove@example.com");
  std::string id = server.create_item(token)["id"];
  std::string vault = default_vault(server, token);
  std::string path = "/api/vault/items/" + id + "/vaults/" + vault;
  // Unlinking answers 204 and leaves the item itself readable, with an empty vault_ids.
  EXPECT_EQ(server.del(path, token).status, 204u);
  EXPECT_EQ(server.get("/api/vault/items/" + id, token).json["data"]["vault_ids"],
            nlohmann::json::array());
  // A second unlink of the same pair gives 404, and so does a vault id that does not exist.
  EXPECT_EQ(server.del(path, token).status, 404u);
  EXPECT_EQ(server.del("/api/vault/items/" + id + "/vaults/nope", token).status, 404u);
}

TEST(Items, TravelModeHidesPersonalItemsEverywhereWithoutDeletingThem) {
  TestServer server;
  auto token = server.sign_up("travel@example.com");
  std::string id = server.create_item(token)["id"];
  auto on = server.post("/api/auth/travel-mode", {{"enabled", true}}, token);
  ASSERT_EQ(on.status, 200u);
  EXPECT_EQ(on.json["travel_mode_enabled"], true);
  EXPECT_EQ(server.get("/api/auth/me", token).json["travel_mode_enabled"], true);
  // With travel mode on, the item is missing from the list and its own read gives 404, as if it
  // did not exist.
  EXPECT_EQ(server.get("/api/vault/items", token).json["data"].size(), 0u);
  EXPECT_EQ(server.get("/api/vault/items/" + id, token).status, 404u);
  // enabled must be a JSON boolean, so the string "yes" is refused with 422.
  EXPECT_EQ(server.post("/api/auth/travel-mode", {{"enabled", "yes"}}, token).status, 422u);
  server.post("/api/auth/travel-mode", {{"enabled", false}}, token);
  // Turning travel mode off brings the item back, which shows it was hidden and not deleted.
  EXPECT_EQ(server.get("/api/vault/items", token).json["data"].size(), 1u);
}

TEST(Items, TravelModePausesRetentionAndTheClocksResumeWhereTheyStopped) {
  TestServer server;
  auto token = server.sign_up("trip@example.com");
  auto item = [&](const std::string& id) { return server.get("/api/vault/items/" + id, token); };
  auto archive = [&](const std::string& id) {
    server.request("PATCH", "/api/vault/items/" + id + "/archive", std::nullopt, token);
  };
  // Timeline: trashed is archived on day 0 and enters the trash on day 30. archived is archived on
  // day 31. Travel mode starts on day 41, with 10 archive days and 11 trash days already used.
  std::string archived = server.create_item(token)["id"];
  std::string trashed = server.create_item(token)["id"];
  archive(trashed);
  server.clock().advance(std::chrono::days(31));  // `trashed` crossed into the trash a day ago
  ASSERT_FALSE(item(trashed).json["data"]["deleted_at"].is_null());
  archive(archived);
  server.clock().advance(std::chrono::days(10));  // 10 archive days and 11 trash days used

  ASSERT_EQ(server.post("/api/auth/travel-mode", {{"enabled", true}}, token).status, 200u);
  // 9 weeks are 63 days, more than either 30-day limit, so without the pause both items would be
  // gone by the end of the trip.
  for (int week = 1; week <= 9; ++week) {  // a two-month trip, the vault opened now and then
    server.clock().advance(std::chrono::days(7));
    // Each list read during the trip gives retention a chance to run, and none of them may count
    // trip days.
    server.get("/api/vault/items", token);
    // Turning it on again does not restart the pause.
    if (week == 4) server.post("/api/auth/travel-mode", {{"enabled", true}}, token);
  }
  ASSERT_EQ(server.post("/api/auth/travel-mode", {{"enabled", false}}, token).status, 200u);
  ASSERT_EQ(item(archived).status, 200u);
  ASSERT_EQ(item(trashed).status, 200u);
  EXPECT_TRUE(item(archived).json["data"]["deleted_at"].is_null());

  // 18 days after the trip, trashed has 11 + 18 = 29 trash days and archived has 10 + 18 = 28
  // archive days, so neither has moved yet.
  server.clock().advance(std::chrono::days(18));
  EXPECT_EQ(item(trashed).status, 200u);  // 29 trash days, not counting the trip
  EXPECT_TRUE(item(archived).json["data"]["deleted_at"].is_null());  // 28 archive days
  // Two more days give trashed 31 trash days, which removes it, and archived 30 archive days,
  // which moves it into the trash.
  server.clock().advance(std::chrono::days(2));
  EXPECT_EQ(item(trashed).status, 404u);
  EXPECT_FALSE(item(archived).json["data"]["deleted_at"].is_null());
}

}  // namespace
}  // namespace orvelle::testing
