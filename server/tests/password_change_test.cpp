// What keeps a master password change from stranding data at the service: the sealed private key
// travels with the change, re-seal uploads keep the item's date and the action plan, and only a
// fresh session may replace the recovery key.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "service/auth/accounts.h"
#include "util/time_format.h"

#include "test_keys.h"
#include "test_server.h"

namespace orvelle::testing {
namespace {

nlohmann::json change_body(const std::string& current, const std::string& next) {
  return {{"current_auth_key_hash", auth_key_for(current)},
          {"new_auth_key_hash", auth_key_for(next)},
          {"new_salt", "new salt"},
          {"new_kdf_iterations", 600000}};
}

TEST(PasswordChange, CarriesTheSealedPrivateKeyWhenTheAccountHasAKeyPair) {
  TestServer server;
  auto token = server.sign_up("pair@example.com");
  auto old_seal = sealed("private key under the old key");
  ASSERT_EQ(server
                .post("/api/auth/keypair",
                      {{"public_key", shared_rsa_spki_b64()},
                       {"wrapped_private_key", old_seal["ciphertext"]},
                       {"wrapped_private_key_iv", old_seal["iv"]}},
                      token)
                .status,
            200u);

  // Without the private key, or with half of it, nothing changes.
  auto without =
      server.post("/api/auth/change-password", change_body("pair@example.com", "next"), token);
  EXPECT_EQ(without.status, 422u) << without.body;
  EXPECT_FALSE(without.message().empty());
  auto half = change_body("pair@example.com", "next");
  half["new_wrapped_private_key"] = sealed("x")["ciphertext"];
  auto half_reply = server.post("/api/auth/change-password", half, token);
  EXPECT_EQ(half_reply.status, 422u);
  EXPECT_TRUE(half_reply.json["errors"].contains("new_wrapped_private_key_iv"));
  auto bad_iv = change_body("pair@example.com", "next");
  bad_iv["new_wrapped_private_key"] = sealed("x")["ciphertext"];
  bad_iv["new_wrapped_private_key_iv"] = "AAAA";
  EXPECT_EQ(server.post("/api/auth/change-password", bad_iv, token).status, 422u);
  EXPECT_EQ(server.post("/api/auth/kdf-params", {{"email", "pair@example.com"}}).json["salt"],
            "salt of pair@example.com");
  EXPECT_EQ(server.get("/api/auth/me", token).json["wrapped_private_key"], old_seal["ciphertext"]);

  auto body = change_body("pair@example.com", "next");
  auto new_seal = sealed("private key under the new key");
  body["new_wrapped_private_key"] = new_seal["ciphertext"];
  body["new_wrapped_private_key_iv"] = new_seal["iv"];
  auto reply = server.post("/api/auth/change-password", body, token);
  ASSERT_EQ(reply.status, 200u) << reply.body;
  auto me = server.get("/api/auth/me", token).json;
  EXPECT_EQ(me["wrapped_private_key"], new_seal["ciphertext"]);
  EXPECT_EQ(me["wrapped_private_key_iv"], new_seal["iv"]);
  EXPECT_EQ(me["has_keypair"], true);
}

TEST(PasswordChange, AnAccountWithoutAKeyPairIgnoresNoPrivateKey) {
  TestServer server;
  auto token = server.sign_up("nopair@example.com");
  auto body = change_body("nopair@example.com", "next");
  body["new_wrapped_private_key"] = sealed("stray")["ciphertext"];
  body["new_wrapped_private_key_iv"] = sealed("stray")["iv"];
  ASSERT_EQ(server.post("/api/auth/change-password", body, token).status, 200u);
  auto me = server.get("/api/auth/me", token).json;
  EXPECT_EQ(me["has_keypair"], false);
  EXPECT_EQ(me["wrapped_private_key"], "");
}

TEST(PasswordChange, AReSealKeepsTheItemsDateAndThePlanCurrentAnEditDoesNot) {
  TestServer server;
  auto token = server.sign_up("reseal@example.com");
  auto item = server.create_item(token);
  const std::string id = item["id"];
  ASSERT_EQ(
      server.post("/api/vault/password-health/ai-plan/generate", nlohmann::json::object(), token)
          .status,
      200u);
  server.clock().advance(std::chrono::hours(48));

  auto s = sealed("same content, new key");
  auto resealed = server.put("/api/vault/items/" + id,
                             {{"ciphertext", s["ciphertext"]}, {"iv", s["iv"]}}, token);
  ASSERT_EQ(resealed.status, 200u) << resealed.body;
  EXPECT_EQ(resealed.json["data"]["ciphertext"], s["ciphertext"]);
  EXPECT_EQ(resealed.json["data"]["updated_at"], item["updated_at"]);
  EXPECT_EQ(server.get("/api/vault/password-health/ai-plan", token).json["status"], "current");

  auto e = sealed("edited");
  auto edited =
      server.put("/api/vault/items/" + id,
                 {{"ciphertext", e["ciphertext"]}, {"iv", e["iv"]}, {"name", "Mail"}}, token);
  ASSERT_EQ(edited.status, 200u);
  EXPECT_NE(edited.json["data"]["updated_at"], item["updated_at"]);
  EXPECT_EQ(server.get("/api/vault/password-health/ai-plan", token).json["status"], "stale");
}

TEST(PasswordChange, IsRefusedWhenTheVaultChangedSinceTheSnapshotTheClientReSealed) {
  TestServer server;
  auto token = server.sign_up("snapshot@example.com");
  auto phone = server.login("snapshot@example.com");
  std::string id = server.create_item(token)["id"];
  auto snapshot = server.get("/api/vault/items", token).json["vault_revision"];
  ASSERT_TRUE(snapshot.is_number_integer());

  // The phone edits the item after this device re-sealed what it had listed.
  auto edit = sealed("edited on the phone");
  edit["name"] = "Mail";
  ASSERT_EQ(server.put("/api/vault/items/" + id, edit, phone).status, 200u);

  auto body = change_body("snapshot@example.com", "next");
  body["vault_revision"] = snapshot;
  auto refused = server.post("/api/auth/change-password", body, token);
  EXPECT_EQ(refused.status, 409u) << refused.body;
  EXPECT_EQ(refused.message(),
            "Your vault changed while the password was being changed. Nothing was changed; try "
            "again.");
  EXPECT_EQ(refused.json["vault_revision"], snapshot.get<std::int64_t>() + 1);
  // Nothing changed: the old password, its salt and the phone's session all still hold.
  EXPECT_EQ(server.post("/api/auth/kdf-params", {{"email", "snapshot@example.com"}}).json["salt"],
            "salt of snapshot@example.com");
  EXPECT_EQ(server.get("/api/auth/me", phone).status, 200u);

  body["vault_revision"] = server.get("/api/vault/items", token).json["vault_revision"];
  ASSERT_EQ(server.post("/api/auth/change-password", body, token).status, 200u);
  EXPECT_EQ(server.put("/api/vault/items/" + id, edit, phone).status, 401u);
}

// A write from another device that passed the token check just before the change commits must
// not land after it, sealed under the old key. The change is played by hand here: a transaction
// that holds the account row, as the change does, and ends the other sessions.
TEST(PasswordChange, AnItemWriteWaitingOnTheChangeDoesNotLandAfterIt) {
  TestServer server;
  if (!server.database()->postgres()) {
    // SQLite runs one write transaction at a time, and an item write checks its session inside
    // its own: there is no moment in which it could wait on the change to observe.
    GTEST_SKIP() << "the wait is observable only on PostgreSQL";
  }
  auto token = server.sign_up("waiting@example.com");
  auto phone = server.login("waiting@example.com");
  auto item = server.create_item(token);
  std::string id = item["id"];
  std::string user_id = server.get("/api/auth/me", token).json["id"];

  auto change = server.database()->open(1);
  auto observer = server.database()->open(1);
  Reply write;
  std::atomic<bool> written{false};
  std::thread writer;
  change->transaction([&] {
    change->execute("UPDATE users SET salt = 'next salt' WHERE id = ?", {user_id});
    writer = std::thread([&] {
      auto edit = sealed("written under the old key");
      edit["name"] = "Mail";
      write = server.put("/api/vault/items/" + id, edit, phone);
      written = true;
    });
    // The write has passed its token check and waits for the account row.
    while (!written) {
      auto waiting = observer->query_one(
          "SELECT CAST(count(*) AS TEXT) FROM pg_stat_activity WHERE datname = "
          "current_database() AND wait_event_type = 'Lock'");
      if (waiting && waiting->text(0) != "0") break;
      std::this_thread::yield();
    }
    change->execute("UPDATE sessions SET ended_at = ? WHERE token_hash = ?",
                    {format_timestamp(server.clock().now()), token_digest(phone)});
  });
  writer.join();
  EXPECT_EQ(write.status, 401u) << write.body;
  EXPECT_EQ(server.get("/api/vault/items/" + id, token).json["data"]["ciphertext"],
            item["ciphertext"]);
}

TEST(RecoveryKey, OnlyASessionYoungerThanFifteenMinutesMayReplaceIt) {
  TestServer server;
  auto token = server.sign_up("fresh@example.com");
  nlohmann::json body = {{"new_recovery_key_hash", auth_key_for("recovery")},
                         {"new_recovery_wrapped_key", sealed("k")["ciphertext"]},
                         {"new_recovery_wrapped_key_iv", sealed("k")["iv"]}};
  server.clock().advance(std::chrono::minutes(14));
  EXPECT_EQ(server.post("/api/auth/recovery/regenerate", body, token).status, 200u);

  server.clock().advance(std::chrono::minutes(2));
  auto stale = server.post("/api/auth/recovery/regenerate", body, token);
  EXPECT_EQ(stale.status, 403u);
  EXPECT_EQ(stale.message(), "Unlock again to change your recovery key.");

  // Unlocking again is a new login, hence a new session.
  auto again = server.login("fresh@example.com");
  EXPECT_EQ(server.post("/api/auth/recovery/regenerate", body, again).status, 200u);
}

}  // namespace
}  // namespace orvelle::testing
