// What keeps a master password change from stranding data at the service: the sealed private key
// travels with the change, re-seal uploads keep the item's date and the action plan, and only a
// fresh session may replace the recovery key.
#include <gtest/gtest.h>

#include <chrono>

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
