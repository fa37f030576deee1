// Registration, key-derivation parameters, sign-in, the user record, sign-out and verification.
#include <gtest/gtest.h>

#include "crypto/crypto.h"
#include "test_server.h"

namespace orvelle::testing {
namespace {

// Returns the newest verification token found in the outbox text, or an empty string when there is
// none, which callers treat as a failure.
std::string last_verification_token(const std::string& outbox) {
  auto tokens = verification_tokens(outbox);
  return tokens.empty() ? "" : tokens.back();
}

// Surrounding spaces are trimmed and letters lower-cased at registration; the duplicate check and
// sign-in both compare the folded address, so any spelling finds the same account.
TEST(Registration, StoresTheAddressLowerCasedAndMakesADefaultVault) {
  TestServer server;
  auto reply = server.post("/api/auth/register", {{"email", "  Ada@Example.COM "},
                                                  {"salt", "salt text"},
                                                  {"kdf_iterations", 600000},
                                                  {"auth_key_hash", auth_key_for("ada")}});
  ASSERT_EQ(reply.status, 201u) << reply.body;
  EXPECT_EQ(reply.json["data"]["email"], "ada@example.com");
  EXPECT_FALSE(reply.json["data"]["id"].get<std::string>().empty());

  auto again = server.post("/api/auth/register", {{"email", "ADA@example.com"},
                                                  {"salt", "other"},
                                                  {"kdf_iterations", 600000},
                                                  {"auth_key_hash", auth_key_for("x")}});
  EXPECT_EQ(again.status, 422u);
  EXPECT_EQ(again.json["errors"]["email"][0], "An account with this email address already exists.");

  auto login = server.post("/api/auth/login",
                           {{"email", "ada@EXAMPLE.com"}, {"auth_key_hash", auth_key_for("ada")}});
  ASSERT_EQ(login.status, 200u);
  auto vaults = server.get("/api/vaults", login.json["token"]);
  ASSERT_EQ(vaults.json["data"].size(), 1u);
  // Registration creates exactly one vault, and that vault is marked as the default.
  EXPECT_TRUE(vaults.json["data"][0]["is_default"].get<bool>());
}

TEST(Registration, RefusesWeakParametersFieldByField) {
  // With the minimum at 600000, 599999 is the first value refused.
  TestServer server([](ServiceConfig& c) { c.min_kdf_iterations = 600000; });
  struct Case {
    nlohmann::json body;
    std::string field;
  };
  const nlohmann::json good = {{"email", "a@example.com"},
                               {"salt", "s"},
                               {"kdf_iterations", 600000},
                               {"auth_key_hash", auth_key_for("a")}};
  // Copies the valid body with one key replaced, so each case fails on exactly one field.
  auto with = [&](const std::string& key, nlohmann::json value) {
    auto b = good;
    b[key] = std::move(value);
    return b;
  };
  // Three malformed auth_key_hash values are included: too short, the 44-character length of a
  // base64-encoded 32-byte value but with characters outside the alphabet, and a 31-byte encoding
  // with characters appended.
  const Case cases[] = {
      {with("kdf_iterations", 599999), "kdf_iterations"},
      {with("auth_key_hash", "short"), "auth_key_hash"},
      {with("auth_key_hash", std::string(44, '!')), "auth_key_hash"},
      {with("auth_key_hash", crypto::base64_encode(std::string(31, 'x')) + "AA"), "auth_key_hash"},
      {with("email", "no-at-sign"), "email"},
      {with("salt", ""), "salt"},
  };
  for (const auto& c : cases) {
    auto reply = server.post("/api/auth/register", c.body);
    EXPECT_EQ(reply.status, 422u) << c.body;
    EXPECT_TRUE(reply.json["errors"].contains(c.field)) << reply.body;
  }
  // None of the refused bodies created a user, and the untouched valid body still registers.
  EXPECT_EQ(server.db().query_one("SELECT COUNT(*) FROM users")->integer(0), 0);
  EXPECT_EQ(server.post("/api/auth/register", good).status, 201u);
}

// For an unknown address the salt is the same for every spelling of that address, differs from
// address to address and has a real salt's 44 characters, so the answer does not tell whether the
// account exists.
TEST(KdfParams, AnswersTheAccountsSaltOrAStableStandIn) {
  TestServer server;
  server.add_account("known@example.com");
  auto known = server.post("/api/auth/kdf-params", {{"email", "KNOWN@example.com"}});
  EXPECT_EQ(known.json["salt"], "salt of known@example.com");
  EXPECT_EQ(known.json["kdf_iterations"], 600000);

  auto first = server.post("/api/auth/kdf-params", {{"email", "ghost@example.com"}});
  auto second = server.post("/api/auth/kdf-params", {{"email", "Ghost@Example.com"}});
  auto other = server.post("/api/auth/kdf-params", {{"email", "other@example.com"}});
  EXPECT_EQ(first.status, 200u);
  EXPECT_EQ(first.json["salt"], second.json["salt"]);
  EXPECT_NE(first.json["salt"], other.json["salt"]);
  EXPECT_EQ(first.json["salt"].get<std::string>().size(), 44u);  // looks like a real salt
  EXPECT_EQ(first.json["kdf_iterations"], 600000);
}

TEST(Login, AnswersTokenAndUserAndOneMessageForEveryRefusal) {
  TestServer server;
  server.add_account("user@example.com");
  auto ok = server.post("/api/auth/login", {{"email", "User@Example.com"},
                                            {"auth_key_hash", auth_key_for("user@example.com")}});
  ASSERT_EQ(ok.status, 200u);
  // The session token is 64 characters long.
  EXPECT_EQ(ok.json["token"].get<std::string>().size(), 64u);
  const auto& user = ok.json["user"];
  EXPECT_EQ(user["email"], "user@example.com");
  EXPECT_EQ(user["email_verified"], true);
  EXPECT_EQ(user["salt"], "salt of user@example.com");
  EXPECT_EQ(user["kdf_iterations"], 600000);

  auto wrong_key = server.post(
      "/api/auth/login", {{"email", "user@example.com"}, {"auth_key_hash", auth_key_for("nope")}});
  auto unknown = server.post("/api/auth/login", {{"email", "nobody@example.com"},
                                                 {"auth_key_hash", auth_key_for("nope")}});
  // A wrong key and an unknown address get the same status and the same message.
  for (const auto& reply : {wrong_key, unknown}) {
    EXPECT_EQ(reply.status, 401u);
    EXPECT_EQ(reply.message(), "Incorrect email or master password.");
  }
}

TEST(Login, FailedAttemptsAreLimitedPerAddressUntilTheWindowPasses) {
  // With a limit of 3 failures per address, the fourth attempt answers 429 even with the right
  // key.
  TestServer server([](ServiceConfig& c) { c.failed_logins_per_email = 3; });
  server.add_account("target@example.com");
  nlohmann::json bad = {{"email", "target@example.com"}, {"auth_key_hash", auth_key_for("guess")}};
  nlohmann::json good = {{"email", "target@example.com"},
                         {"auth_key_hash", auth_key_for("target@example.com")}};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(server.post("/api/auth/login", bad).status, 401u);
  auto limited = server.post("/api/auth/login", good);
  EXPECT_EQ(limited.status, 429u);
  EXPECT_NE(limited.message().find("Too many failed sign-in attempts"), std::string::npos);
  // Other addresses are not affected.
  server.add_account("bystander@example.com");
  EXPECT_FALSE(server.login("bystander@example.com").empty());

  // The test clock is advanced sixteen minutes rather than waited on; after that the right key
  // works again.
  server.clock().advance(std::chrono::minutes(16));
  EXPECT_EQ(server.post("/api/auth/login", good).status, 200u);
}

// Four failures spread over different addresses from one client exhaust the per-client limit, so
// even the real account's correct key is refused. The per-address limit is set high so that it
// cannot be the cause.
TEST(Login, FailedAttemptsAreLimitedPerClientAddress) {
  TestServer server([](ServiceConfig& c) {
    c.failed_logins_per_email = 100;
    c.failed_logins_per_client = 4;
  });
  server.add_account("real@example.com");
  for (int i = 0; i < 4; ++i) {
    server.post("/api/auth/login", {{"email", "spray" + std::to_string(i) + "@example.com"},
                                    {"auth_key_hash", auth_key_for("x")}});
  }
  auto reply = server.post(
      "/api/auth/login",
      {{"email", "real@example.com"}, {"auth_key_hash", auth_key_for("real@example.com")}});
  EXPECT_EQ(reply.status, 429u);
}

TEST(Me, CarriesEveryFieldOfTheUserRecord) {
  TestServer server;
  auto token = server.sign_up("me@example.com");
  auto me = server.get("/api/auth/me", token);
  ASSERT_EQ(me.status, 200u);
  for (const char* field : {"id", "email", "has_recovery_key", "has_keypair", "wrapped_private_key",
                            "wrapped_private_key_iv", "travel_mode_enabled"}) {
    EXPECT_TRUE(me.json.contains(field)) << field;
  }
  EXPECT_EQ(me.json["has_recovery_key"], false);
  EXPECT_EQ(me.json["has_keypair"], false);
  // Without a key pair, wrapped_private_key is present as an empty string rather than missing.
  EXPECT_EQ(me.json["wrapped_private_key"], "");
  EXPECT_EQ(me.json["travel_mode_enabled"], false);
}

TEST(Logout, EndsOnlyThatToken) {
  TestServer server;
  auto first = server.sign_up("two@example.com");
  auto second = server.login("two@example.com");
  // Logout takes no body, so request is called directly with std::nullopt.
  EXPECT_EQ(server.request("POST", "/api/auth/logout", std::nullopt, first).status, 204u);
  EXPECT_EQ(server.get("/api/auth/me", first).status, 401u);
  EXPECT_EQ(server.get("/api/auth/me", second).status, 200u);
}

TEST(Verification, NewAccountsAreUnverifiedUntilTheOutboxLinkIsOpened) {
  TestServer server;
  // false adds the account unverified, which is what produces a verification mail in the outbox.
  server.add_account("new@example.com", false);
  auto login = server.post("/api/auth/login", {{"email", "new@example.com"},
                                               {"auth_key_hash", auth_key_for("new@example.com")}});
  ASSERT_EQ(login.status, 200u);
  EXPECT_EQ(login.json["user"]["email_verified"], false);
  std::string token = login.json["token"];

  std::string first_link = last_verification_token(server.outbox());
  ASSERT_FALSE(first_link.empty());
  EXPECT_NE(server.outbox().find("To: new@example.com"), std::string::npos);

  // Resending issues a new token that differs from the first one.
  auto resend = server.request("POST", "/api/auth/resend-verification", std::nullopt, token);
  EXPECT_EQ(resend.status, 200u);
  std::string second_link = last_verification_token(server.outbox());
  EXPECT_NE(second_link, first_link);

  // A well-formed but unknown token of 64 zeros is refused with 400.
  EXPECT_EQ(server.get("/verify?token=" + std::string(64, '0')).status, 400u);
  auto opened = server.get("/verify?token=" + second_link);
  EXPECT_EQ(opened.status, 200u);
  EXPECT_NE(opened.content_type.find("text/html"), std::string::npos);
  EXPECT_EQ(server.get("/api/auth/me", token).json["email_verified"], true);
  EXPECT_EQ(server.get("/verify?token=" + second_link).status, 400u);  // used up
}

// Creates an account from a plain password on the server and checks that the client's derivation
// reaches the same key. PBKDF2-SHA256 over the password and the reported salt yields 64 bytes, and
// the base64 of the last 32 bytes is the auth key hash sent at sign-in.
TEST(AccountCreation, KeysDerivedLikeTheClientSignIn) {
  TestServer server;
  // The trailing true is what makes email_verified true at the sign-in below.
  server.service().create_account_with_password("Cli@Example.com", "correct horse battery", true,
                                                1000);
  auto params = server.post("/api/auth/kdf-params", {{"email", "cli@example.com"}});
  std::string salt = params.json["salt"];
  EXPECT_EQ(salt.size(), 44u);
  auto derived =
      crypto::pbkdf2_sha256("correct horse battery", salt, params.json["kdf_iterations"], 64);
  std::string key = crypto::base64_encode(derived.substr(32));
  auto login =
      server.post("/api/auth/login", {{"email", "cli@example.com"}, {"auth_key_hash", key}});
  EXPECT_EQ(login.status, 200u) << login.body;
  EXPECT_EQ(login.json["user"]["email_verified"], true);
}

}  // namespace
}  // namespace orvelle::testing
