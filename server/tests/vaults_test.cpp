// Vaults: list, create, rename, delete; the default vault stays.
#include <gtest/gtest.h>

#include "test_server.h"

namespace orvelle::testing {
namespace {

// Exercises the vault endpoints. Creating a vault trims the name and marks it as not default, PUT
// renames it, and the list puts the default vault first. Deleting a vault leaves its items in
// place, which is checked by linking an item to the vault directly in item_vaults. The second test
// shows that the default vault refuses deletion with 422 but can still be renamed. It also shows
// that blank, non-string, missing and over-long names are rejected with a name error and create
// nothing, and that the 100 limit counts characters.
TEST(Vaults, CreateRenameListAndDelete) {
  TestServer server;
  auto token = server.sign_up("vaults@example.com");
  auto created = server.post("/api/vaults", {{"name", "  Work  "}}, token);
  ASSERT_EQ(created.status, 201u) << created.body;
  std::string id = created.json["data"]["id"];
  EXPECT_EQ(created.json["data"]["name"], "Work");
  EXPECT_EQ(created.json["data"]["is_default"], false);

  EXPECT_EQ(server.put("/api/vaults/" + id, {{"name", "Office"}}, token).json["data"]["name"],
            "Office");
  auto list = server.get("/api/vaults", token).json["data"];
  // sign_up already leaves a default vault, so one created vault makes two.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["is_default"], true);
  EXPECT_EQ(list[1]["name"], "Office");

  // Deleting a vault keeps its items.
  std::string item = server.create_item(token)["id"];
  // The link row is written straight into the table so that the deleted vault has an item attached
  // to it.
  server.db().execute("INSERT INTO item_vaults (item_id, vault_id) VALUES (?, ?)", {item, id});
  EXPECT_EQ(server.del("/api/vaults/" + id, token).status, 204u);
  EXPECT_EQ(server.get("/api/vaults", token).json["data"].size(), 1u);
  auto kept = server.get("/api/vault/items/" + item, token);
  EXPECT_EQ(kept.status, 200u);
  // After the deletion the item still answers 200 and lists exactly one vault id.
  EXPECT_EQ(kept.json["data"]["vault_ids"].size(), 1u);
}

TEST(Vaults, DefaultVaultCannotBeDeletedAndNamesAreChecked) {
  TestServer server;
  auto token = server.sign_up("default@example.com");
  // Right after sign-up the only vault is the default one.
  std::string id = server.get("/api/vaults", token).json["data"][0]["id"];
  auto refused = server.del("/api/vaults/" + id, token);
  EXPECT_EQ(refused.status, 422u);
  EXPECT_EQ(refused.message(), "Your default vault can't be deleted.");
  EXPECT_EQ(server.put("/api/vaults/" + id, {{"name", "Mine"}}, token).status, 200u);

  // The cases are a name that is empty after trimming, a number, a missing field, and 101 ASCII
  // characters, one over the limit.
  for (const auto& bad :
       {nlohmann::json{{"name", "   "}}, nlohmann::json{{"name", 3}}, nlohmann::json::object(),
        nlohmann::json{{"name", std::string(101, 'a')}}}) {
    auto reply = server.post("/api/vaults", bad, token);
    EXPECT_EQ(reply.status, 422u) << bad;
    EXPECT_TRUE(reply.json["errors"].contains("name"));
  }
  // None of the rejected posts added a vault, so only the default vault remains.
  EXPECT_EQ(server.get("/api/vaults", token).json["data"].size(), 1u);

  // The limit counts characters, not UTF-8 bytes: 100 three-byte characters fit, 101 do not.
  std::string cjk;
  for (int i = 0; i < 100; ++i) cjk += "\u91d1";
  auto long_cjk = server.post("/api/vaults", {{"name", cjk}}, token);
  EXPECT_EQ(long_cjk.status, 201u);
  // The name comes back unchanged, neither truncated nor re-encoded.
  EXPECT_EQ(long_cjk.json["data"]["name"], cjk);
  EXPECT_EQ(server.post("/api/vaults", {{"name", cjk + "\u91d1"}}, token).status, 422u);
}

}  // namespace
}  // namespace orvelle::testing
