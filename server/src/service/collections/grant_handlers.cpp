// Who holds a collection's key: members (GET, POST /collections/{id}/members, PATCH, DELETE
// …/members/{userId}) and service accounts (the same under …/service-accounts). Adding carries a
// wrap of the current key; removing carries the rotation bundle that replaces it.
#include "http/json_body.h"
#include "service/collections/access.h"
#include "service/collections/rotation.h"
#include "service/collections/routes.h"
#include "service/organizations/validation.h"

namespace orvelle::collections {

namespace {

using organizations::Intent;

const char* const kManagersOnly = "Only the collection's managers can manage its access.";
const char* const kNoSuchMember = "This person isn't a member of this collection.";
const char* const kNoSuchAccount = "This service account has no access to this collection.";
const char* const kLastManager =
    "A collection needs at least one manager. Make someone else a manager first.";

struct Grant {
  Level level = Level::viewer;
  std::string wrap;
  std::int64_t key_version = 0;
};

Level read_level(http::JsonBody& body) {
  auto text = body.required_string("access_level", "Access level");
  auto level = parse_level(text);
  if (body.raw().contains("access_level") && !level) {
    body.reject("access_level", "Access level must be viewer, editor or manager.");
  }
  return level.value_or(Level::viewer);
}

Grant read_grant(http::JsonBody& body) {
  Grant grant;
  grant.level = read_level(body);
  grant.wrap = body.required_string("wrapped_collection_key", "Wrapped collection key");
  if (body.raw().contains("wrapped_collection_key") && !organizations::is_rsa_wrap(grant.wrap)) {
    body.reject("wrapped_collection_key",
                "The wrapped collection key must be a 256-byte RSA wrap in base64.");
  }
  grant.key_version = body.required_integer("key_version", "Key version").value_or(0);
  return grant;
}

// Inside the write transaction: the wrap must be of the key as it is now.
void require_current_key(const CollectionAccess& c, const Grant& grant) {
  if (grant.key_version != c.key_version) throw http::ApiError(409, kKeyChanged);
}

bool is_manager(Context& ctx, std::int64_t collection_id, const std::string& user_id) {
  auto row = ctx.db.query_one(
      "SELECT access_level FROM collection_members WHERE collection_id = ? AND user_id = ?",
      {collection_id, user_id});
  return row && row->text(0) == "manager";
}

std::int64_t manager_count(Context& ctx, std::int64_t collection_id) {
  return ctx.db
      .query_one("SELECT COUNT(*) FROM collection_members WHERE collection_id = ? AND "
                 "access_level = 'manager'",
                 {collection_id})
      ->integer(0);
}

void register_member_routes(http::Router& router, Context& ctx) {
  router.add("GET", "/api/collections/{id}/members",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               auto c = find_collection(ctx, req.param("id"), caller.user_id);
               if (!c.level) throw http::ApiError(403, kNotCollectionMember);
               nlohmann::json out = nlohmann::json::array();
               for (const auto& row : ctx.db.query(
                        "SELECT u.id, u.email, m.access_level, m.joined_at FROM "
                        "collection_members m JOIN users u ON u.id = m.user_id WHERE "
                        "m.collection_id = ? ORDER BY m.joined_at, u.email",
                        {c.id})) {
                 out.push_back({{"id", row.text(0)},
                                {"email", row.text(1)},
                                {"access_level", row.text(2)},
                                {"joined_at", row.text(3)}});
               }
               return http::Response::json(200, {{"data", out}});
             }));

  router.add(
      "POST", "/api/collections/{id}/members",
      authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
        require_level(ctx, req.param("id"), caller.user_id, Level::manager, kManagersOnly);
        http::JsonBody body(req);
        std::string user_id = body.required_string("user_id", "Member");
        Grant grant = read_grant(body);
        body.finish();
        ctx.db.transaction([&] {
          auto c = require_level(ctx, req.param("id"), caller.user_id, Level::manager,
                                 kManagersOnly, Intent::write);
          if (!ctx.db.query_one("SELECT role FROM organization_members WHERE organization_id = ? "
                                "AND user_id = ?",
                                {c.organization_id, user_id})) {
            throw http::ApiError(422, "This person isn't a member of the organization.");
          }
          if (ctx.db.query_one(
                  "SELECT 1 FROM collection_members WHERE collection_id = ? AND user_id = ?",
                  {c.id, user_id})) {
            throw http::ApiError(409, "This person is already a member of this collection.");
          }
          require_current_key(c, grant);
          ctx.db.execute(
              "INSERT INTO collection_members (collection_id, user_id, access_level, "
              "wrapped_collection_key, key_version, joined_at) VALUES (?, ?, ?, ?, ?, ?)",
              {c.id, user_id, level_name(grant.level), grant.wrap, c.key_version, ctx.now()});
        });
        return http::Response::json(201, {{"data", {{"id", user_id}}}});
      }));

  router.add(
      "PATCH", "/api/collections/{id}/members/{userId}",
      authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
        require_level(ctx, req.param("id"), caller.user_id, Level::manager, kManagersOnly);
        http::JsonBody body(req);
        Level level = read_level(body);
        body.finish();
        std::string user_id = req.param("userId");
        ctx.db.transaction([&] {
          auto c = require_level(ctx, req.param("id"), caller.user_id, Level::manager,
                                 kManagersOnly, Intent::write);
          if (!ctx.db.query_one(
                  "SELECT 1 FROM collection_members WHERE collection_id = ? AND user_id = ?",
                  {c.id, user_id})) {
            throw http::ApiError::not_found(kNoSuchMember);
          }
          if (level != Level::manager && is_manager(ctx, c.id, user_id) &&
              manager_count(ctx, c.id) == 1) {
            throw http::ApiError(422, kLastManager);
          }
          ctx.db.execute(
              "UPDATE collection_members SET access_level = ? WHERE collection_id = ? AND "
              "user_id = ?",
              {level_name(level), c.id, user_id});
        });
        return http::Response::json(200, {{"data", {{"id", user_id},
                                                    {"access_level", level_name(level)}}}});
      }));

  router.add(
      "DELETE", "/api/collections/{id}/members/{userId}",
      authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
        require_level(ctx, req.param("id"), caller.user_id, Level::manager, kManagersOnly);
        std::string user_id = req.param("userId");
        RotationBundle bundle = read_rotation_bundle(http::JsonBody(req).raw());
        ctx.db.transaction([&] {
          auto c = require_level(ctx, req.param("id"), caller.user_id, Level::manager,
                                 kManagersOnly, Intent::write);
          if (!ctx.db.query_one(
                  "SELECT 1 FROM collection_members WHERE collection_id = ? AND user_id = ?",
                  {c.id, user_id})) {
            throw http::ApiError::not_found(kNoSuchMember);
          }
          if (is_manager(ctx, c.id, user_id) && manager_count(ctx, c.id) == 1) {
            throw http::ApiError(422, kLastManager);
          }
          apply_rotation(ctx, c, bundle, Removal{user_id, std::nullopt});
        });
        return http::Response::no_content();
      }));
}

void register_service_account_grant_routes(http::Router& router, Context& ctx) {
  router.add("GET", "/api/collections/{id}/service-accounts",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               auto c = find_collection(ctx, req.param("id"), caller.user_id);
               if (!c.level) throw http::ApiError(403, kNotCollectionMember);
               nlohmann::json out = nlohmann::json::array();
               for (const auto& row : ctx.db.query(
                        "SELECT s.id, s.name, g.access_level, s.public_key FROM "
                        "collection_service_accounts g JOIN service_accounts s ON s.id = "
                        "g.service_account_id WHERE g.collection_id = ? ORDER BY s.name, s.id",
                        {c.id})) {
                 out.push_back({{"id", row.integer(0)},
                                {"name", row.text(1)},
                                {"access_level", row.text(2)},
                                {"public_key", row.text(3)}});
               }
               return http::Response::json(200, {{"data", out}});
             }));

  router.add(
      "POST", "/api/collections/{id}/service-accounts",
      authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
        require_level(ctx, req.param("id"), caller.user_id, Level::manager, kManagersOnly);
        http::JsonBody body(req);
        auto account = body.required_integer("service_account_id", "Service account");
        Grant grant = read_grant(body);
        body.finish();
        ctx.db.transaction([&] {
          auto c = require_level(ctx, req.param("id"), caller.user_id, Level::manager,
                                 kManagersOnly, Intent::write);
          if (!ctx.db.query_one(
                  "SELECT 1 FROM service_accounts WHERE id = ? AND organization_id = ?",
                  {*account, c.organization_id})) {
            throw http::ApiError(422, "This service account doesn't belong to the organization.");
          }
          if (ctx.db.query_one("SELECT 1 FROM collection_service_accounts WHERE collection_id = "
                               "? AND service_account_id = ?",
                               {c.id, *account})) {
            throw http::ApiError(409, "This service account already has access to this collection.");
          }
          require_current_key(c, grant);
          ctx.db.execute(
              "INSERT INTO collection_service_accounts (collection_id, service_account_id, "
              "access_level, wrapped_collection_key, key_version, added_at) VALUES (?, ?, ?, ?, "
              "?, ?)",
              {c.id, *account, level_name(grant.level), grant.wrap, c.key_version, ctx.now()});
        });
        return http::Response::json(201, {{"data", {{"id", *account}}}});
      }));

  router.add(
      "PATCH", "/api/collections/{id}/service-accounts/{serviceAccountId}",
      authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
        require_level(ctx, req.param("id"), caller.user_id, Level::manager, kManagersOnly);
        http::JsonBody body(req);
        Level level = read_level(body);
        body.finish();
        auto account = parse_id(req.param("serviceAccountId"));
        if (!account) throw http::ApiError::not_found(kNoSuchAccount);
        std::int64_t changed = 0;
        ctx.db.transaction([&] {
          auto c = require_level(ctx, req.param("id"), caller.user_id, Level::manager,
                                 kManagersOnly, Intent::write);
          changed = ctx.db.execute(
              "UPDATE collection_service_accounts SET access_level = ? WHERE collection_id = ? "
              "AND service_account_id = ?",
              {level_name(level), c.id, *account});
        });
        if (!changed) throw http::ApiError::not_found(kNoSuchAccount);
        return http::Response::json(
            200, {{"data", {{"id", *account}, {"access_level", level_name(level)}}}});
      }));

  router.add(
      "DELETE", "/api/collections/{id}/service-accounts/{serviceAccountId}",
      authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
        require_level(ctx, req.param("id"), caller.user_id, Level::manager, kManagersOnly);
        auto account = parse_id(req.param("serviceAccountId"));
        if (!account) throw http::ApiError::not_found(kNoSuchAccount);
        RotationBundle bundle = read_rotation_bundle(http::JsonBody(req).raw());
        ctx.db.transaction([&] {
          auto c = require_level(ctx, req.param("id"), caller.user_id, Level::manager,
                                 kManagersOnly, Intent::write);
          if (!ctx.db.query_one("SELECT 1 FROM collection_service_accounts WHERE collection_id = "
                                "? AND service_account_id = ?",
                                {c.id, *account})) {
            throw http::ApiError::not_found(kNoSuchAccount);
          }
          apply_rotation(ctx, c, bundle, Removal{std::nullopt, *account});
        });
        return http::Response::no_content();
      }));
}

}  // namespace

void register_grant_routes(http::Router& router, Context& ctx) {
  register_member_routes(router, ctx);
  register_service_account_grant_routes(router, ctx);
}

}  // namespace orvelle::collections
