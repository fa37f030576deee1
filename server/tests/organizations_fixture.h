// Organizations for tests of the team endpoints: the wrapped keys a client would send (shaped
// right, opening nothing) and a few calls that set up an organization with its members.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "crypto/crypto.h"
#include "test_server.h"

namespace orvelle::testing {

// The organization key sealed by a client, as the JSON text the client stores.
inline std::string wrapped_vault_key(const std::string& label) { return sealed(label).dump(); }

// A collection key wrapped with RSA-OAEP-2048: 256 bytes of base64.
inline std::string rsa_wrap(const std::string& label) {
  std::string bytes;
  while (bytes.size() < 256) bytes += crypto::sha256(label + std::to_string(bytes.size()));
  return crypto::base64_encode(bytes.substr(0, 256));
}

inline nlohmann::json owner_keys_body(const std::string& label) {
  return {{"wrapped_vault_key", wrapped_vault_key("org key " + label)},
          {"default_collection_wrapped_key", rsa_wrap("default collection " + label)}};
}

inline Reply patch(TestServer& server, const std::string& target, const nlohmann::json& body,
                   const std::string& token) {
  return server.request("PATCH", target, body.dump(), token);
}

// Creates an organization owned by `token`; answers its `data`.
inline nlohmann::json create_organization(TestServer& server, const std::string& token,
                                          const std::string& name) {
  auto body = owner_keys_body(name);
  body["name"] = name;
  auto reply = server.post("/api/organizations", body, token);
  EXPECT_EQ(reply.status, 201u) << reply.body;
  return reply.json["data"];
}

// Adds the account of `email` with `role`, as the owner or an admin behind `token` does.
inline Reply add_member(TestServer& server, const std::string& token, const std::string& org,
                        const std::string& email, const std::string& role = "member") {
  return server.post("/api/organizations/" + org + "/members",
                     {{"email", email},
                      {"role", role},
                      {"wrapped_vault_key", wrapped_vault_key("invite for " + email)},
                      {"invite_url", "orvelle://join-org/" + org + "?name=Team"}},
                     token);
}

// The id of the account behind `token`.
inline std::string user_id_of(TestServer& server, const std::string& token) {
  return server.get("/api/auth/me", token).json["id"];
}

}  // namespace orvelle::testing
