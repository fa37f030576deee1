// Master password change, recovery key, preferences and the deletion request.
#include <gtest/gtest.h>

#include "test_server.h"

namespace orvelle::testing {
namespace {

// Both key hashes come from auth_key_for applied to plain text, so `current` must be the text the
// account signed up with (its own email address in these tests) for the change to pass the
// current-key check.
nlohmann::json change_body(const std::string& current, const std::string& next,
                           std::int64_t iterations = 600000) {
  return {{"current_auth_key_hash", auth_key_for(current)},
          {"new_auth_key_hash", auth_key_for(next)},
          {"new_salt", "new salt"},
          {"new_kdf_iterations", iterations}};
}

// The session that makes the change stays valid, a second sign-in of the same account is ended,
// and from then on only the new key signs in.
TEST(ChangePassword, SwapsTheKeyKeepsTheCallerAndEndsOtherSessions) {
  TestServer server;
  auto mine = server.sign_up("cp@example.com");
  auto other = server.login("cp@example.com");
  auto reply =
      server.post("/api/auth/change-password", change_body("cp@example.com", "new key"), mine);
  ASSERT_EQ(reply.status, 200u) << reply.body;
  EXPECT_EQ(reply.json["user"]["email"], "cp@example.com");
  EXPECT_EQ(reply.json["user"]["salt"], "new salt");
  EXPECT_EQ(reply.json["user"]["kdf_iterations"], 600000);

  EXPECT_EQ(server.get("/api/auth/me", mine).status, 200u);
  EXPECT_EQ(server.get("/api/auth/me", other).status, 401u);
  auto old_login =
      server.post("/api/auth/login",
                  {{"email", "cp@example.com"}, {"auth_key_hash", auth_key_for("cp@example.com")}});
  EXPECT_EQ(old_login.status, 401u);
  auto new_login = server.post(
      "/api/auth/login", {{"email", "cp@example.com"}, {"auth_key_hash", auth_key_for("new key")}});
  EXPECT_EQ(new_login.status, 200u);
  // kdf-params now answers the new salt, which is what lets a client derive the new key at its
  // next sign-in.
  EXPECT_EQ(server.post("/api/auth/kdf-params", {{"email", "cp@example.com"}}).json["salt"],
            "new salt");
}

TEST(ChangePassword, RefusesAWrongCurrentKeyAndWeakParameters) {
  // Raising the minimum to 600000 puts the 1000 iterations used below under it, so that case is
  // refused on the iterations field.
  TestServer server([](ServiceConfig& c) { c.min_kdf_iterations = 600000; });
  auto token = server.sign_up("refuse@example.com");
  auto wrong = server.post("/api/auth/change-password", change_body("not it", "next"), token);
  EXPECT_EQ(wrong.status, 403u);
  EXPECT_EQ(wrong.message(), "Your current master password is incorrect.");

  auto weak = server.post("/api/auth/change-password",
                          change_body("refuse@example.com", "next", 1000), token);
  EXPECT_EQ(weak.status, 422u);
  EXPECT_TRUE(weak.json["errors"].contains("new_kdf_iterations"));

  // A too-short new key hash is refused on its own field even when every other field of the body
  // is valid.
  auto body = change_body("refuse@example.com", "next");
  body["new_auth_key_hash"] = "short";
  EXPECT_TRUE(server.post("/api/auth/change-password", body, token)
                  .json["errors"]
                  .contains("new_auth_key_hash"));

  // Nothing changed.
  EXPECT_EQ(server.post("/api/auth/kdf-params", {{"email", "refuse@example.com"}}).json["salt"],
            "salt of refuse@example.com");
}

// With travel mode on, the change answers 409 instead of re-keying; only the presence of a message
// is checked, not its wording.
TEST(ChangePassword, IsRefusedWhileTravelModeHidesTheItems) {
  TestServer server;
  auto token = server.sign_up("trip@example.com");
  server.post("/api/auth/travel-mode", {{"enabled", true}}, token);
  auto reply =
      server.post("/api/auth/change-password", change_body("trip@example.com", "next"), token);
  EXPECT_EQ(reply.status, 409u);
  EXPECT_FALSE(reply.message().empty());
}

TEST(RecoveryKey, RegenerateStoresAHashAndAPasswordChangeDropsIt) {
  TestServer server;
  auto token = server.sign_up("rk@example.com");
  nlohmann::json body = {{"new_recovery_key_hash", auth_key_for("recovery")},
                         {"new_recovery_wrapped_key", sealed("k")["ciphertext"]},
                         {"new_recovery_wrapped_key_iv", sealed("k")["iv"]}};
  ASSERT_EQ(server.post("/api/auth/recovery/regenerate", body, token).status, 200u);
  EXPECT_EQ(server.get("/api/auth/me", token).json["has_recovery_key"], true);
  // The stored verifier is an Argon2id hash string and does not contain the submitted key hash
  // anywhere inside it.
  auto stored = server.db().query_one("SELECT recovery_verifier FROM users")->text(0);
  EXPECT_EQ(stored.rfind("$argon2id$", 0), 0u);
  EXPECT_EQ(stored.find(auth_key_for("recovery")), std::string::npos);

  auto bad = body;
  // A short IV makes the whole regenerate request fail with 422.
  bad["new_recovery_wrapped_key_iv"] = "AAAA";
  EXPECT_EQ(server.post("/api/auth/recovery/regenerate", bad, token).status, 422u);

  // A master password change drops the stored recovery key, so has_recovery_key goes back to
  // false.
  server.post("/api/auth/change-password", change_body("rk@example.com", "next"), token);
  EXPECT_EQ(server.get("/api/auth/me", token).json["has_recovery_key"], false);
}

TEST(Preferences, DefaultsPartialUpdatesAndTypeChecks) {
  TestServer server;
  auto token = server.sign_up("prefs@example.com");
  auto defaults = server.get("/api/preferences", token).json["data"];
  EXPECT_EQ(defaults["security_check_2fa"], true);
  EXPECT_EQ(defaults["privacy_usage_data_opt_in"], false);
  EXPECT_EQ(defaults["general_file_download_threshold_mb"], 50);
  // Nine preferences in all; adding one changes this count.
  EXPECT_EQ(defaults.size(), 9u);

  // PUT applies only the keys it is sent; security_check_passkeys keeps its default although it
  // was not in the body.
  auto changed = server.put("/api/preferences", {{"security_check_2fa", false}}, token);
  ASSERT_EQ(changed.status, 200u);
  EXPECT_EQ(changed.json["data"]["security_check_2fa"], false);
  EXPECT_EQ(changed.json["data"]["security_check_passkeys"], true);
  server.put("/api/preferences", {{"general_file_download_threshold_mb", 3}}, token);
  auto now = server.get("/api/preferences", token).json["data"];
  EXPECT_EQ(now["security_check_2fa"], false);
  EXPECT_EQ(now["general_file_download_threshold_mb"], 3);

  // Each body breaks exactly one rule: a string for a flag, a zero or fractional threshold, null,
  // or an unknown key. The error must name that one key.
  const nlohmann::json bad_bodies[] = {
      {{"security_check_2fa", "no"}},
      {{"general_file_download_threshold_mb", 0}},
      {{"general_file_download_threshold_mb", 2.5}},
      {{"general_file_download_threshold_mb", nullptr}},
      {{"theme", "dark"}},
  };
  for (const auto& bad : bad_bodies) {
    auto reply = server.put("/api/preferences", bad, token);
    EXPECT_EQ(reply.status, 422u) << bad;
    EXPECT_TRUE(reply.json["errors"].contains(bad.begin().key())) << reply.body;
  }
  // None of the refused bodies changed anything: the data still equals what was read before them.
  EXPECT_EQ(server.get("/api/preferences", token).json["data"], now);
}

TEST(DeletionRequest, OnePendingRequestAtATime) {
  TestServer server;
  auto token = server.sign_up("bye@example.com");
  // With no request yet, data is null rather than the call failing with 404.
  EXPECT_TRUE(server.get("/api/account/deletion-request", token).json["data"].is_null());

  auto created = server.post("/api/account/deletion-request", {{"reason", "Moving on"}}, token);
  ASSERT_EQ(created.status, 201u);
  EXPECT_EQ(created.json["data"]["status"], "pending");
  EXPECT_EQ(created.json["data"]["reason"], "Moving on");
  EXPECT_EQ(server.get("/api/account/deletion-request", token).json["data"]["status"], "pending");
  // While one request is pending, a second is refused with 409.
  EXPECT_EQ(server.post("/api/account/deletion-request", nlohmann::json::object(), token).status,
            409u);

  EXPECT_EQ(server.del("/api/account/deletion-request", token).status, 204u);
  EXPECT_TRUE(server.get("/api/account/deletion-request", token).json["data"].is_null());
  // Deleting when nothing is pending answers 404.
  EXPECT_EQ(server.del("/api/account/deletion-request", token).status, 404u);
  auto without_reason =
      server.post("/api/account/deletion-request", nlohmann::json::object(), token);
  EXPECT_EQ(without_reason.status, 201u);
  // The reason is optional and comes back as null when it was not sent.
  EXPECT_TRUE(without_reason.json["data"]["reason"].is_null());
}

}  // namespace
}  // namespace orvelle::testing
