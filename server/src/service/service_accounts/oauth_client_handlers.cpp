// GET, POST /organizations/{orgId}/oauth-clients and DELETE …/{clientId}. Owners and admins
// only. The client secret is made here, answered once and kept only as its SHA-256.
#include "crypto/crypto.h"
#include "http/json_body.h"
#include "service/organizations/membership.h"
#include "service/organizations/validation.h"
#include "service/service_accounts/redirect_uris.h"
#include "service/service_accounts/routes.h"

namespace orvelle::service_accounts {

namespace {

const char* const kManagersOnly =
    "Only the organization's owners and admins can manage OAuth clients.";
const char* const kNotFound = "This OAuth client doesn't exist.";

// Rows come as id, name, redirect_uris, client_id, created_at. The secret hash is never selected,
// so it is never answered. redirect_uris is stored JSON text, parsed without throwing; anything
// that is not an array is answered as an empty one.
nlohmann::json to_json(const storage::Row& row) {
  auto uris = nlohmann::json::parse(row.text(2), nullptr, false);
  return {{"id", row.text(0)},
          {"name", row.text(1)},
          {"redirect_uris", uris.is_array() ? uris : nlohmann::json::array()},
          {"client_id", row.text(3)},
          {"created_at", row.text(4)}};
}

}  // namespace

void register_oauth_client_routes(http::Router& router, Context& ctx) {
  using organizations::Intent;
  using organizations::Role;

  router.add("GET", "/api/organizations/{orgId}/oauth-clients",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               std::string org = req.param("orgId");
               // The listing is read only after the caller passes the admin check.
               organizations::require_role(ctx, org, caller.user_id, Role::admin, kManagersOnly,
                                           Intent::read);
               nlohmann::json out = nlohmann::json::array();
               // Ordered by created_at, then id, so clients created at the same moment still list
               // in a fixed order.
               for (const auto& row : ctx.db.query(
                        "SELECT id, name, redirect_uris, client_id, created_at FROM oauth_clients "
                        "WHERE organization_id = ? ORDER BY created_at, id",
                        {org})) {
                 out.push_back(to_json(row));
               }
               return http::Response::json(200, {{"data", out}});
             }));

  router.add(
      "POST", "/api/organizations/{orgId}/oauth-clients",
      authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
        std::string org = req.param("orgId");
        // The role is checked before the body is read, so a non-manager gets the permission error
        // rather than validation errors.
        organizations::require_role(ctx, org, caller.user_id, Role::admin, kManagersOnly,
                                    Intent::read);
        http::JsonBody body(req);
        std::string raw_name = body.required_string("name", "Name");
        std::string name;
        // clean_name runs only when name arrived as a string; a missing or non-string name is left
        // to required_string.
        if (body.raw().contains("name") && body.raw()["name"].is_string()) {
          auto clean = organizations::clean_name(raw_name);
          if (clean) {
            name = *clean;
          } else {
            body.reject("name", "Name must be 1 to 100 characters.");
          }
        }
        body.accept("redirect_uris");
        std::vector<std::string> uris;
        auto it = body.raw().find("redirect_uris");
        // A missing field passes a null JSON value, so read_redirect_uris decides whether that is
        // allowed; any problem it returns is recorded against the field.
        if (auto problem =
                read_redirect_uris(it == body.raw().end() ? nlohmann::json() : *it, uris)) {
          body.reject("redirect_uris", *problem);
        }
        // Every body problem is answered here, before any id or secret is made.
        body.finish();

        std::string id = crypto::random_uuid();
        std::string client_id = crypto::random_uuid();
        // The secret exists in plain form only in this response. The table keeps its SHA-256 as
        // hex, and no route answers it again.
        std::string client_secret = crypto::random_token();
        std::string now = ctx.now();
        ctx.db.transaction([&] {
          // The role is checked again inside the transaction, so the insert happens only if the
          // caller still manages the organization when the row is written.
          organizations::require_role(ctx, org, caller.user_id, Role::admin, kManagersOnly);
          ctx.db.execute(
              "INSERT INTO oauth_clients (id, organization_id, name, redirect_uris, client_id, "
              "client_secret_hash, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
              {id, org, name, nlohmann::json(uris).dump(), client_id,
               crypto::to_hex(crypto::sha256(client_secret)), now});
        });
        return http::Response::json(201, {{"data",
                                           {{"id", id},
                                            {"name", name},
                                            {"redirect_uris", uris},
                                            {"client_id", client_id},
                                            {"client_secret", client_secret},
                                            {"created_at", now}}}});
      }));

  router.add("DELETE", "/api/organizations/{orgId}/oauth-clients/{clientId}",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               std::string org = req.param("orgId");
               organizations::require_role(ctx, org, caller.user_id, Role::admin, kManagersOnly,
                                           Intent::read);
               std::int64_t removed = 0;
               ctx.db.transaction([&] {
                 organizations::require_role(ctx, org, caller.user_id, Role::admin,
                                             kManagersOnly);
                 // Matching organization_id as well as id means a client of another organization
                 // is never deleted through this path.
                 removed = ctx.db.execute(
                     "DELETE FROM oauth_clients WHERE id = ? AND organization_id = ?",
                     {req.param("clientId"), org});
               });
               // Zero rows removed answers not found, whether the client never existed or belongs
               // to another organization.
               if (!removed) throw http::ApiError::not_found(kNotFound);
               // A successful delete answers with no body.
               return http::Response::no_content();
             }));
}

}  // namespace orvelle::service_accounts
