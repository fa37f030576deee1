// GET, POST /organizations/{orgId}/collections; GET, PATCH, DELETE /collections/{id};
// GET /collections/{id}/items; POST /collections/{id}/rotate-key.
#include "http/json_body.h"
#include "service/collections/access.h"
#include "service/collections/org_items.h"
#include "service/collections/rotation.h"
#include "service/collections/routes.h"
#include "service/events/signals.h"
#include "service/organizations/validation.h"
#include "storage/sequences.h"

namespace orvelle::collections {

namespace {

using organizations::Intent;
using organizations::Role;

constexpr std::size_t kMaxDescriptionChars = 500;

const char* const kManagersOnly = "Only the collection's managers can do this.";

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). "é" is 0xC3 0xA9, so it
// counts as one character.
std::size_t utf8_chars(const std::string& text) {
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

// Trims spaces, tabs, CR and LF from both ends: "  hi \n" becomes "hi", and an all-blank text
// becomes "".
std::string trimmed(const std::string& text) {
  auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

nlohmann::json null_or(const std::optional<std::string>& v) {
  // Turns an absent optional into a JSON null instead of dropping the key.
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

// Expects the column order id, name, description, is_default, which both list queries select.
nlohmann::json summary(const storage::Row& row) {
  return {{"id", row.integer(0)},
          {"name", row.text(1)},
          {"description", row.text(2)},
          {"is_default", row.boolean(3)}};
}

// `name` read through the organizations' rule (trimmed, 1 to 100 characters).
std::string read_name(http::JsonBody& body) {
  std::string name = body.required_string("name", "Name");
  // When name is missing or not a string, "" is returned without running clean_name on it.
  if (!body.raw().contains("name") || !body.raw()["name"].is_string()) return "";
  auto clean = organizations::clean_name(name);
  if (!clean) {
    body.reject("name", "Name must be 1 to 100 characters.");
    return "";
  }
  return *clean;
}

nlohmann::json detail(Context& ctx, const CollectionAccess& c, const std::string& user_id) {
  nlohmann::json data = {{"id", c.id},
                         {"organization_id", c.organization_id},
                         {"name", c.name},
                         {"description", c.description},
                         {"is_default", c.is_default},
                         {"key_version", c.key_version},
                         {"my_access_level",
                          c.level ? nlohmann::json(level_name(*c.level)) : nlohmann::json(nullptr)}};
  auto wrap = ctx.db.query_one(
      "SELECT wrapped_collection_key FROM collection_members WHERE collection_id = ? AND "
      "user_id = ?",
      {c.id, user_id});
  // Only members have a wrap row, so for an owner or admin who is not a member the key is omitted
  // from the answer.
  if (wrap) data["wrapped_collection_key"] = wrap->text(0);
  return data;
}

}  // namespace

void register_collection_routes(http::Router& router, Context& ctx) {
  router.add(
      "GET", "/api/organizations/{orgId}/collections",
      authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
        auto member = organizations::require_member(ctx, req.param("orgId"), caller.user_id);
        const char* base =
            "SELECT c.id, c.name, c.description, c.is_default FROM collections c ";
        std::vector<storage::Row> rows;
        // Organization members list only the collections they belong to. Every other role lists
        // all of the organization's collections. Either way the default collection comes first,
        // then the rest by name, with id breaking ties.
        if (member.role == Role::member) {
          rows = ctx.db.query(std::string(base) +
                                  "JOIN collection_members m ON m.collection_id = c.id "
                                  "WHERE c.organization_id = ? AND m.user_id = ? "
                                  "ORDER BY c.is_default DESC, c.name, c.id",
                              {member.organization_id, caller.user_id});
        } else {
          rows = ctx.db.query(std::string(base) +
                                  "WHERE c.organization_id = ? ORDER BY c.is_default DESC, "
                                  "c.name, c.id",
                              {member.organization_id});
        }
        nlohmann::json out = nlohmann::json::array();
        for (const auto& row : rows) out.push_back(summary(row));
        return http::Response::json(200, {{"data", out}});
      }));

  router.add(
      "POST", "/api/organizations/{orgId}/collections",
      authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
        const std::string org = req.param("orgId");
        const std::string refusal =
            "Only the organization's owners and admins can create collections.";
        // This role check runs before the body is read, so callers without the role are refused
        // without their input being validated.
        organizations::require_role(ctx, org, caller.user_id, Role::admin, refusal, Intent::read);
        http::JsonBody body(req);
        std::string name = read_name(body);
        std::string description = trimmed(body.optional_string("description", "Description").value_or(""));
        if (utf8_chars(description) > kMaxDescriptionChars) {
          body.reject("description", "Description can be at most 500 characters.");
        }
        // The wrap is checked only when the field was sent.
        std::string wrap = body.required_string("wrapped_collection_key", "Wrapped collection key");
        if (body.raw().contains("wrapped_collection_key") && !organizations::is_rsa_wrap(wrap)) {
          body.reject("wrapped_collection_key",
                      "The wrapped collection key must be a 256-byte RSA wrap in base64.");
        }
        body.finish();
        std::int64_t id = 0;
        std::string now = ctx.now();
        ctx.db.transaction([&] {
          // The role is checked again inside the transaction, so a demotion between the first
          // check and the insert still refuses the creation.
          organizations::require_role(ctx, org, caller.user_id, Role::admin, refusal);
          id = storage::next_id(ctx.db, "collections");
          ctx.db.execute(
              "INSERT INTO collections (id, organization_id, name, description, is_default, "
              "key_version, created_at, updated_at) VALUES (?, ?, ?, ?, 0, 1, ?, ?)",
              {id, org, name, description, now, now});
          // The creator manages the new collection and holds the first wrap of its key.
          ctx.db.execute(
              "INSERT INTO collection_members (collection_id, user_id, access_level, "
              "wrapped_collection_key, key_version, joined_at) VALUES (?, ?, 'manager', ?, 1, ?)",
              {id, caller.user_id, wrap, now});
        });
        // The collection is read back after commit, so the answer carries the stored values and
        // the creator's level and wrap.
        auto created = find_collection(ctx, std::to_string(id), caller.user_id);
        return http::Response::json(201, {{"data", detail(ctx, created, caller.user_id)}});
      }));

  router.add("GET", "/api/collections/{id}",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               auto c = find_collection(ctx, req.param("id"), caller.user_id);
               if (!c.level) throw http::ApiError(403, kNotCollectionMember);
               return http::Response::json(200, {{"data", detail(ctx, c, caller.user_id)}});
             }));

  router.add("PATCH", "/api/collections/{id}",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               // Managers are checked first so that others are refused before their body is
               // parsed. The check is repeated below with write intent under the lock.
               require_level(ctx, req.param("id"), caller.user_id, Level::manager, kManagersOnly);
               http::JsonBody body(req);
               std::string name = read_name(body);
               body.finish();
               ctx.db.transaction([&] {
                 auto c = require_level(ctx, req.param("id"), caller.user_id, Level::manager,
                                        kManagersOnly, Intent::write);
                 ctx.db.execute("UPDATE collections SET name = ?, updated_at = ? WHERE id = ?",
                                {name, ctx.now(), c.id});
               });
               // The collection is re-read after commit, so the answer shows the new name.
               auto c = find_collection(ctx, req.param("id"), caller.user_id);
               return http::Response::json(200, {{"data", detail(ctx, c, caller.user_id)}});
             }));

  router.add(
      "DELETE", "/api/collections/{id}",
      authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
        ctx.db.transaction([&] {
          auto c = require_level(ctx, req.param("id"), caller.user_id, Level::manager,
                                 kManagersOnly, Intent::write);
          // The default test uses the row read under the write lock.
          if (c.is_default) {
            throw http::ApiError(422, "The organization's default collection can't be deleted.");
          }
          // Its members lose its items, which their devices hear of.
          events::collection_items_signal(ctx, c.id);
          // Items filed only here go with the collection; items also in another collection stay.
          ctx.db.execute(
              "DELETE FROM items WHERE id IN (SELECT item_id FROM collection_items WHERE "
              "collection_id = ?) AND id NOT IN (SELECT item_id FROM collection_items WHERE "
              "collection_id <> ?)",
              {c.id, c.id});
          // The remaining tables are cleared before the collections row itself is deleted.
          ctx.db.execute("DELETE FROM collection_items WHERE collection_id = ?", {c.id});
          ctx.db.execute("DELETE FROM collection_service_accounts WHERE collection_id = ?", {c.id});
          ctx.db.execute("DELETE FROM collection_members WHERE collection_id = ?", {c.id});
          ctx.db.execute("DELETE FROM collections WHERE id = ?", {c.id});
        });
        return http::Response::no_content();
      }));

  router.add("GET", "/api/collections/{id}/items",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               auto c = find_collection(ctx, req.param("id"), caller.user_id);
               // Owners and admins who are not members can see the collection exist but not its
               // items.
               if (!c.level) throw http::ApiError(403, kNotCollectionMember);
               nlohmann::json out = nlohmann::json::array();
               // An item also held by another collection may allow the caller more than this one.
               auto levels = item_access_levels(ctx, c.id, caller.user_id);
               for (const auto& row : ctx.db.query(
                        "SELECT i.id, i.type, i.name, i.domain, l.wrapped_item_key, "
                        "l.wrapped_item_key_iv, l.key_version, i.created_at, i.updated_at, "
                        "i.archived_at, i.deleted_at, i.revision FROM collection_items l JOIN "
                        "items i ON i.id = l.item_id WHERE l.collection_id = ? "
                        "ORDER BY i.created_at, i.id",
                        {c.id})) {
                 // Items with no entry in the levels map get a null my_access_level.
                 auto level = levels.find(row.text(0));
                 out.push_back({{"id", row.text(0)},
                                {"type", row.text(1)},
                                {"name", null_or(row.optional_text(2))},
                                {"domain", null_or(row.optional_text(3))},
                                {"wrapped_item_key", row.text(4)},
                                {"wrapped_item_key_iv", row.text(5)},
                                {"key_version", row.integer(6)},
                                {"created_at", row.text(7)},
                                {"updated_at", row.text(8)},
                                {"archived_at", null_or(row.optional_text(9))},
                                {"deleted_at", null_or(row.optional_text(10))},
                                {"revision", row.integer(11)},
                                {"my_access_level", level != levels.end()
                                                        ? nlohmann::json(level->second)
                                                        : nlohmann::json(nullptr)}});
               }
               return http::Response::json(200, {{"data", out}});
             }));

  router.add("POST", "/api/collections/{id}/rotate-key",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               // The manager check runs before the bundle is read, so others are refused without
               // it being parsed. It is repeated with write intent inside the transaction that
               // applies the rotation.
               require_level(ctx, req.param("id"), caller.user_id, Level::manager, kManagersOnly);
               // read_rotation_bundle works from the raw JSON, and finish is not called on this
               // body.
               RotationBundle bundle = read_rotation_bundle(http::JsonBody(req).raw());
               ctx.db.transaction([&] {
                 auto c = require_level(ctx, req.param("id"), caller.user_id, Level::manager,
                                        kManagersOnly, Intent::write);
                 // The rotation is applied with the locked CollectionAccess, so its key_version
                 // cannot change before the transaction ends.
                 apply_rotation(ctx, c, bundle, {});
               });
               return http::Response::no_content();
             }));
}

}  // namespace orvelle::collections
