// GET, POST /organizations/{orgId}/service-accounts and DELETE …/{serviceAccountId}.
// Owners and admins only. The API key is made here, answered once and kept only as its SHA-256;
// the private key arrives sealed under a secret the service never sees.
#include "crypto/crypto.h"
#include "crypto/rsa_public_key.h"
#include "http/json_body.h"
#include "service/organizations/membership.h"
#include "service/organizations/validation.h"
#include "service/service_accounts/routes.h"
#include "service/service_accounts/service_account_store.h"

namespace orvelle::service_accounts {

namespace {

// Limits the base64 text of the sealed private key. The size is checked on the text before any
// decoding.
constexpr std::size_t kMaxSealedPrivateKey = 16384;

const char* const kManagersOnly = "Only the organization's owners and admins can manage service accounts.";
const char* const kNotFound = "This service account doesn't exist.";

// The required_string calls cover missing fields. Every later check is guarded by is_text, so a
// field that is absent or not text gets no second complaint about its contents.
NewServiceAccount read_new_account(http::JsonBody& body) {
  NewServiceAccount account;
  // The name is held in a local and copied into the account only once organizations::clean_name
  // accepts it.
  std::string name = body.required_string("name", "Name");
  account.public_key = body.required_string("public_key", "Public key");
  account.wrapped_private_key = body.required_string("wrapped_private_key", "Sealed private key");
  account.wrapped_private_key_iv = body.required_string("wrapped_private_key_iv", "Private key IV");
  const auto& raw = body.raw();
  auto is_text = [&](const char* key) { return raw.contains(key) && raw[key].is_string(); };
  if (is_text("name")) {
    if (auto clean = organizations::clean_name(name)) {
      account.name = *clean;
    } else {
      body.reject("name", "Name must be 1 to 100 characters.");
    }
  }
  // `bytes` is scratch space reused by each decode. No check reads what an earlier check left in
  // it.
  std::string bytes;
  // The public key must decode from base64 and pass crypto::is_rsa2048_spki.
  if (is_text("public_key") && (!crypto::base64_decode(account.public_key, bytes) ||
                                !crypto::is_rsa2048_spki(bytes))) {
    body.reject("public_key",
                "The public key must be an RSA-2048 key with exponent 65537, as base64 "
                "SubjectPublicKeyInfo.");
  }
  // An empty sealed key is refused. So is text over 16384 characters, before decoding is
  // attempted.
  if (is_text("wrapped_private_key") &&
      (account.wrapped_private_key.empty() ||
       account.wrapped_private_key.size() > kMaxSealedPrivateKey ||
       !crypto::base64_decode(account.wrapped_private_key, bytes))) {
    body.reject("wrapped_private_key", "The sealed private key must be base64 text.");
  }
  if (is_text("wrapped_private_key_iv") &&
      (!crypto::base64_decode(account.wrapped_private_key_iv, bytes) || bytes.size() != 12)) {
    body.reject("wrapped_private_key_iv", "The private key IV must be 12 bytes in base64.");
  }
  body.finish();
  return account;
}

}  // namespace

void register_service_account_routes(http::Router& router, Context& ctx) {
  using organizations::Intent;
  using organizations::Role;

  router.add("GET", "/api/organizations/{orgId}/service-accounts",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               std::string org = req.param("orgId");
               // Listing needs at least the admin role and runs no transaction, since nothing is
               // written.
               organizations::require_role(ctx, org, caller.user_id, Role::admin, kManagersOnly,
                                           Intent::read);
               return http::Response::json(200, {{"data", list_service_accounts(ctx, org)}});
             }));

  router.add("POST", "/api/organizations/{orgId}/service-accounts",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               std::string org = req.param("orgId");
               // This first role check runs before the body is parsed and a key is generated. It
               // is repeated inside the transaction without Intent::read, so the role also holds
               // at the moment of the insert.
               organizations::require_role(ctx, org, caller.user_id, Role::admin, kManagersOnly,
                                           Intent::read);
               http::JsonBody body(req);
               NewServiceAccount account = read_new_account(body);
               account.organization_id = org;
               // 256 random bits, shown once; only its digest is stored.
               std::string api_key = "orv_sa_" + crypto::random_token();
               nlohmann::json created;
               ctx.db.transaction([&] {
                 organizations::require_role(ctx, org, caller.user_id, Role::admin,
                                             kManagersOnly);
                 created = create_service_account(ctx, account, api_key);
               });
               // The key is added to the returned record after the transaction commits, because
               // the stored record never contains it.
               created["api_key"] = api_key;
               return http::Response::json(201, {{"data", created}});
             }));

  router.add(
      "DELETE", "/api/organizations/{orgId}/service-accounts/{serviceAccountId}",
      authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
        std::string org = req.param("orgId");
        // The same two-step role check as creation: once up front and again inside the transaction
        // that deletes.
        organizations::require_role(ctx, org, caller.user_id, Role::admin, kManagersOnly,
                                    Intent::read);
        bool removed = false;
        ctx.db.transaction([&] {
          organizations::require_role(ctx, org, caller.user_id, Role::admin, kManagersOnly);
          removed = revoke_service_account(ctx, org, req.param("serviceAccountId"));
        });
        // false covers a non-numeric id, an account of another organization and a missing one, so
        // all three answer the same 404.
        if (!removed) throw http::ApiError::not_found(kNotFound);
        return http::Response::no_content();
      }));
}

}  // namespace orvelle::service_accounts
