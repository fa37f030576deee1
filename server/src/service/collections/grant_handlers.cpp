// Who holds a collection's key: members (GET, POST /collections/{id}/members, PATCH, DELETE
// …/members/{userId}) and service accounts (the same under …/service-accounts). Adding carries a
// wrap of the current key; removing carries the rotation bundle that replaces it. Both kinds
// share one set of handlers, told apart by a HolderKind.
#include <optional>
#include <string>
#include <variant>

#include "http/json_body.h"
#include "service/collections/access.h"
#include "service/collections/rotation.h"
#include "service/collections/routes.h"
#include "service/events/signals.h"
#include "service/organizations/validation.h"

namespace orvelle::collections {

namespace {

using organizations::Intent;

// Messages shared by both holder kinds; kLastManager is reached only for members, since only
// kMembers sets keeps_a_manager.
const char* const kManagersOnly = "Only the collection's managers can manage its access.";
const char* const kNoSuchMember = "This person isn't a member of this collection.";
const char* const kNoSuchAccount = "This service account has no access to this collection.";
const char* const kLastManager =
    "A collection needs at least one manager. Make someone else a manager first.";

// A new holder's requested level, their wrap of the collection key, and the key version the client
// wrapped; filled from the POST body by read_grant.
struct Grant {
  Level level = Level::viewer;
  std::string wrap;
  std::int64_t key_version = 0;
};

// A missing field is rejected by required_string, and a present but unknown value gets the extra
// message here, so each case is reported once. Viewer comes back only so that reading can go on;
// the rejection stays recorded on body.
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
  // The RSA-wrap format check runs only when the field was present, so a missing key gives a
  // single rejection.
  if (body.raw().contains("wrapped_collection_key") && !organizations::is_rsa_wrap(grant.wrap)) {
    body.reject("wrapped_collection_key",
                "The wrapped collection key must be a 256-byte RSA wrap in base64.");
  }
  // The 0 fallback never reaches the database: add stores the collection's own key_version, which
  // require_current_key has made equal to this one.
  grant.key_version = body.required_integer("key_version", "Key version").value_or(0);
  return grant;
}

// Inside the write transaction: the wrap must be of the key as it is now.
void require_current_key(const CollectionAccess& c, const Grant& grant) {
  // Example: the client wrapped version 3, another device rotated to 4 meanwhile; 3 != 4 gives
  // 409, and the client must fetch the new key and wrap again.
  if (grant.key_version != c.key_version) throw http::ApiError(409, kKeyChanged);
}

// What differs between the two kinds of key holder; the routes below are the same for both.
struct HolderKind {
  const char* collection_path;  // e.g. "/api/collections/{id}/members"
  const char* path_param;       // the holder's id in the path
  // table and id_column are spliced into SQL text, so they come only from the two constants below
  // and never from a request.
  const char* table;
  const char* id_column;
  // Column stamped with ctx.now() on insert: joined_at for members, added_at for service accounts.
  const char* added_column;
  const char* not_found;
  const char* already_in;
  const char* list_sql;  // one row per holder of collection `?`: id, name, level, extra
  // Builds one JSON entry from a list_sql row; the column order must match that query.
  nlohmann::json (*list_entry)(const storage::Row& row);
  // The holder's id from the path; none names nothing (404).
  std::optional<storage::Value> (*path_id)(const std::string& text);
  std::optional<storage::Value> (*body_id)(http::JsonBody& body);
  // Inside the write transaction: 422 unless the holder belongs to the collection's organization.
  void (*require_in_organization)(Context& ctx, const CollectionAccess& c,
                                  const storage::Value& id);
  // Turns the holder's id into the Removal given to apply_rotation. The variant alternative must
  // match the kind, since std::get throws otherwise.
  Removal (*removal)(const storage::Value& id);
  // Members keep a collection manageable: the last manager can be neither demoted nor removed.
  bool keeps_a_manager;
};

// Member ids are strings and service-account ids are integers, so responses echo the id in its own
// JSON type.
nlohmann::json id_json(const storage::Value& id) {
  if (const auto* number = std::get_if<std::int64_t>(&id)) return *number;
  return std::get<std::string>(id);
}

const HolderKind kMembers = {
    "/api/collections/{id}/members",
    "userId",
    "collection_members",
    "user_id",
    "joined_at",
    kNoSuchMember,
    "This person is already a member of this collection.",
    "SELECT u.id, u.email, m.access_level, m.joined_at FROM collection_members m JOIN users u "
    "ON u.id = m.user_id WHERE m.collection_id = ? ORDER BY m.joined_at, u.email",
    [](const storage::Row& row) -> nlohmann::json {
      // The fourth column is joined_at here and public_key in the service-account list.
      return {{"id", row.text(0)},
              {"email", row.text(1)},
              {"access_level", row.text(2)},
              {"joined_at", row.text(3)}};
    },
    [](const std::string& text) -> std::optional<storage::Value> { return text; },
    [](http::JsonBody& body) -> std::optional<storage::Value> {
      return body.required_string("user_id", "Member");
    },
    [](Context& ctx, const CollectionAccess& c, const storage::Value& id) {
      // Locks the organization membership: its removal checks collection access under the
      // same lock, so a grant and a removal from the organization never cross.
      if (ctx.db.execute("UPDATE organization_members SET role = role WHERE organization_id = ? "
                         "AND user_id = ?",
                         {c.organization_id, id}) == 0) {
        // execute reported 0 affected rows: no organization_members row exists for this user, so
        // there is no grant.
        throw http::ApiError(422, "This person isn't a member of the organization.");
      }
    },
    [](const storage::Value& id) { return Removal{std::get<std::string>(id), std::nullopt}; },
    true,
};

const HolderKind kServiceAccounts = {
    "/api/collections/{id}/service-accounts",
    "serviceAccountId",
    "collection_service_accounts",
    "service_account_id",
    "added_at",
    kNoSuchAccount,
    "This service account already has access to this collection.",
    "SELECT s.id, s.name, g.access_level, s.public_key FROM collection_service_accounts g JOIN "
    "service_accounts s ON s.id = g.service_account_id WHERE g.collection_id = ? "
    "ORDER BY s.name, s.id",
    [](const storage::Row& row) -> nlohmann::json {
      // Service-account ids are integers, so they are read with integer() rather than text().
      return {{"id", row.integer(0)},
              {"name", row.text(1)},
              {"access_level", row.text(2)},
              {"public_key", row.text(3)}};
    },
    [](const std::string& text) -> std::optional<storage::Value> {
      // Non-numeric path text becomes none, which path_id turns into a 404 with kNoSuchAccount.
      auto id = parse_id(text);
      if (!id) return std::nullopt;
      return *id;
    },
    [](http::JsonBody& body) -> std::optional<storage::Value> {
      auto id = body.required_integer("service_account_id", "Service account");
      if (!id) return std::nullopt;
      return *id;
    },
    [](Context& ctx, const CollectionAccess& c, const storage::Value& id) {
      // Unlike the member check, this one only reads; it does not lock the account row.
      if (!ctx.db.query_one("SELECT 1 FROM service_accounts WHERE id = ? AND organization_id = ?",
                            {id, c.organization_id})) {
        throw http::ApiError(422, "This service account doesn't belong to the organization.");
      }
    },
    [](const storage::Value& id) { return Removal{std::nullopt, std::get<std::int64_t>(id)}; },
    false,
};

class Holders {
 public:
  // Holds references: ctx and kind must outlive the router. The namespace-scope kinds do.
  Holders(Context& ctx, const HolderKind& kind) : ctx_(ctx), kind_(kind) {}

  void register_routes(http::Router& router) const {
    const std::string base = kind_.collection_path;
    const std::string one = base + "/{" + kind_.path_param + "}";
    // Each route captures a copy of this Holders. The copies share ctx and kind by reference, so
    // the temporaries in register_grant_routes can end once registering is done.
    router.add("GET", base, authed(ctx_, [*this](http::Request& req, const Caller& caller) {
                 return list(req, caller);
               }));
    router.add("POST", base, authed(ctx_, [*this](http::Request& req, const Caller& caller) {
                 return add(req, caller);
               }));
    router.add("PATCH", one, authed(ctx_, [*this](http::Request& req, const Caller& caller) {
                 return change_level(req, caller);
               }));
    router.add("DELETE", one, authed(ctx_, [*this](http::Request& req, const Caller& caller) {
                 return remove(req, caller);
               }));
  }

 private:
  http::Response list(http::Request& req, const Caller& caller) const {
    // Listing needs membership at any level, not manager rights; a caller with no level gets 403.
    auto c = find_collection(ctx_, req.param("id"), caller.user_id);
    if (!c.level) throw http::ApiError(403, kNotCollectionMember);
    nlohmann::json out = nlohmann::json::array();
    for (const auto& row : ctx_.db.query(kind_.list_sql, {c.id})) {
      out.push_back(kind_.list_entry(row));
    }
    return http::Response::json(200, {{"data", out}});
  }

  http::Response add(http::Request& req, const Caller& caller) const {
    // The manager check runs before parsing, so a non-manager gets 403 rather than body errors. It
    // is repeated with write intent inside the transaction, and that is the one that counts.
    require_manager(req, caller, Intent::read);
    http::JsonBody body(req);
    auto id = kind_.body_id(body);
    Grant grant = read_grant(body);
    body.finish();
    // Order inside: lock and re-check the manager, check the organization, refuse a duplicate with
    // 409, then check the key version, so a stale wrap is never stored.
    ctx_.db.transaction([&] {
      auto c = require_manager(req, caller, Intent::write);
      kind_.require_in_organization(ctx_, c, *id);
      if (holds(c, *id)) throw http::ApiError(409, kind_.already_in);
      require_current_key(c, grant);
      // Stores c.key_version, which equals the grant's after require_current_key.
      ctx_.db.execute(std::string("INSERT INTO ") + kind_.table + " (collection_id, " +
                          kind_.id_column + ", access_level, wrapped_collection_key, "
                          "key_version, " + kind_.added_column + ") VALUES (?, ?, ?, ?, ?, ?)",
                      {c.id, *id, level_name(grant.level), grant.wrap, c.key_version, ctx_.now()});
      // Only members get a device signal; items_signal ignores integer ids.
      items_signal(*id);
    });
    return http::Response::json(201, {{"data", {{"id", id_json(*id)}}}});
  }

  http::Response change_level(http::Request& req, const Caller& caller) const {
    require_manager(req, caller, Intent::read);
    http::JsonBody body(req);
    Level level = read_level(body);
    body.finish();
    auto id = path_id(req);
    ctx_.db.transaction([&] {
      auto c = require_manager(req, caller, Intent::write);
      require_holder(c, id);
      // Promoting to manager needs no check; any other level runs keep_a_manager. Example: setting
      // the sole manager to editor gives 422; with two managers the count is 2 and it passes.
      if (level != Level::manager) keep_a_manager(c, id);
      ctx_.db.execute(std::string("UPDATE ") + kind_.table +
                          " SET access_level = ? WHERE collection_id = ? AND " + kind_.id_column +
                          " = ?",
                      {level_name(level), c.id, id});
      items_signal(id);
    });
    return http::Response::json(
        200, {{"data", {{"id", id_json(id)}, {"access_level", level_name(level)}}}});
  }

  http::Response remove(http::Request& req, const Caller& caller) const {
    require_manager(req, caller, Intent::read);
    auto id = path_id(req);
    // The bundle is parsed before the transaction, so a malformed bundle is refused with 409
    // before the database is touched.
    RotationBundle bundle = read_rotation_bundle(http::JsonBody(req).raw());
    ctx_.db.transaction([&] {
      auto c = require_manager(req, caller, Intent::write);
      require_holder(c, id);
      // Removing the sole manager is refused before any rotation is applied.
      keep_a_manager(c, id);
      // apply_rotation checks the bundle against the holders without this one, so the bundle must
      // leave out the removed holder's wrap.
      apply_rotation(ctx_, c, bundle, kind_.removal(id));
    });
    return http::Response::no_content();
  }

  // A member's devices hear that the collection's items, or their access to them, changed.
  void items_signal(const storage::Value& id) const {
    // Service-account ids hold int64 and produce no signal.
    if (const auto* user_id = std::get_if<std::string>(&id)) {
      events::account_items_signal(ctx_, *user_id);
    }
  }

  // Every handler comes through here with Level::manager: read intent before the transaction,
  // write intent inside it.
  CollectionAccess require_manager(http::Request& req, const Caller& caller, Intent intent) const {
    return require_level(ctx_, req.param("id"), caller.user_id, Level::manager, kManagersOnly,
                         intent);
  }

  storage::Value path_id(http::Request& req) const {
    auto id = kind_.path_id(req.param(kind_.path_param));
    if (!id) throw http::ApiError::not_found(kind_.not_found);
    return *id;
  }

  // Returns the stored level text, or none when the id holds nothing in this collection; holds and
  // keep_a_manager both build on it.
  std::optional<std::string> level_of(const CollectionAccess& c, const storage::Value& id) const {
    auto row = ctx_.db.query_one(std::string("SELECT access_level FROM ") + kind_.table +
                                     " WHERE collection_id = ? AND " + kind_.id_column + " = ?",
                                 {c.id, id});
    if (!row) return std::nullopt;
    return row->text(0);
  }

  bool holds(const CollectionAccess& c, const storage::Value& id) const {
    return level_of(c, id).has_value();
  }

  void require_holder(const CollectionAccess& c, const storage::Value& id) const {
    if (!holds(c, id)) throw http::ApiError::not_found(kind_.not_found);
  }

  // 422 when `id` is the collection's only manager.
  void keep_a_manager(const CollectionAccess& c, const storage::Value& id) const {
    // Service accounts skip this, and so do members who are not managers, since losing them cannot
    // leave zero managers.
    if (!kind_.keeps_a_manager || level_of(c, id) != "manager") return;
    auto managers = ctx_.db.query_one(
        "SELECT COUNT(*) FROM collection_members WHERE collection_id = ? AND "
        "access_level = 'manager'",
        {c.id});
    // COUNT always yields one row. A count of 1 while this holder is a manager means they are the
    // only one; service-account managers are not counted.
    if (managers->integer(0) == 1) throw http::ApiError(422, kLastManager);
  }

  Context& ctx_;
  const HolderKind& kind_;
};

}  // namespace

// Two independent route sets on different paths, one per HolderKind.
void register_grant_routes(http::Router& router, Context& ctx) {
  Holders(ctx, kMembers).register_routes(router);
  Holders(ctx, kServiceAccounts).register_routes(router);
}

}  // namespace orvelle::collections
