// After a session of requests the database (its files on SQLite, its rows on PostgreSQL) holds
// no authentication key as sent and no bearer or verification token.
#include <gtest/gtest.h>

#include "test_server.h"

namespace orvelle::testing {
namespace {

// Runs one session through registration, login, a resent verification email, item creation,
// recovery key regeneration, a password change and a second login, and collects every
// authentication key and token that was sent or received. It then reads everything the database
// stores as text and expects none of those secrets in it. The server lives in an inner scope
// because its TestDatabase is shared only with it, so the dump has to be taken before the scope
// closes.
TEST(StoredSecrets, NoAuthKeyOrTokenReachesTheDatabaseFiles) {
  std::vector<std::string> secrets;
  std::string db_files;
  {
    TestServer server;
    server.add_account("secret@example.com", false);
    // add_account registers with auth_key_for(email), so the registration key can be recomputed
    // here instead of captured.
    secrets.push_back(auth_key_for("secret@example.com"));
    auto token = server.login("secret@example.com");
    secrets.push_back(token);
    // The account was added unverified, so a resend puts a verification link in the outbox, whose
    // tokens are added below.
    server.request("POST", "/api/auth/resend-verification", std::nullopt, token);
    for (const auto& link_token : verification_tokens(server.outbox())) {
      secrets.push_back(link_token);
    }
    server.create_item(token);
    server.post("/api/auth/recovery/regenerate",
                {{"new_recovery_key_hash", auth_key_for("recovery")},
                 {"new_recovery_wrapped_key", sealed("k")["ciphertext"]},
                 {"new_recovery_wrapped_key_iv", sealed("k")["iv"]}},
                token);
    secrets.push_back(auth_key_for("recovery"));
    server.post("/api/auth/change-password",
                {{"current_auth_key_hash", auth_key_for("secret@example.com")},
                 {"new_auth_key_hash", auth_key_for("changed")},
                 {"new_salt", "salt two"},
                 {"new_kdf_iterations", 600000}},
                token);
    secrets.push_back(auth_key_for("changed"));
    auto second = server.post("/api/auth/login", {{"email", "secret@example.com"},
                                                  {"auth_key_hash", auth_key_for("changed")}});
    secrets.push_back(second.json["token"]);
    // This has to run inside the scope: when the server is destroyed it drops the last reference
    // to the TestDatabase, which removes the files or the PostgreSQL database.
    db_files = server.database()->stored_text();
  }
  // Five secrets are pushed unconditionally, so six or more also proves that the outbox produced
  // at least one verification token.
  ASSERT_GE(secrets.size(), 6u);
  ASSERT_FALSE(db_files.empty());
  // The email is stored as sent, so finding it shows the dump holds real content and that an empty
  // or unreadable read is not passing the loop below.
  EXPECT_NE(db_files.find("secret@example.com"), std::string::npos);  // the reading works
  for (const auto& secret : secrets) {
    ASSERT_FALSE(secret.empty());
    EXPECT_EQ(db_files.find(secret), std::string::npos) << "found " << secret;
  }
}

}  // namespace
}  // namespace orvelle::testing
