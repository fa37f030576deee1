// Vaults: named containers for items. Every account has one default vault, made at
// registration, which cannot be deleted.
#include <algorithm>

#include "crypto/crypto.h"
#include "http/json_body.h"
#include "service/auth/accounts.h"
#include "service/items/item_revisions.h"
#include "service/vaults/routes.h"

namespace orvelle {

namespace {

// The limit is counted in code points (see code_points), not in bytes.
constexpr std::size_t kMaxVaultNameCharacters = 100;

// Characters as a reader counts them: UTF-8 continuation bytes do not start a new one, so 34
// CJK characters (102 bytes) are a valid name.
std::size_t code_points(const std::string& text) {
  // A byte is counted unless its top two bits are 10. So "é" (2 bytes) counts as 1, and ASCII
  // counts one per byte.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string read_name(http::Request& req) {
  http::JsonBody body(req);
  std::string name = body.required_string("name", "Vault name");
  // The name is trimmed of spaces, tabs and line breaks before it is checked. "  Work  " is stored
  // as "Work".
  auto first = name.find_first_not_of(" \t\r\n");
  auto last = name.find_last_not_of(" \t\r\n");
  // If the name is all whitespace, find_first_not_of gives npos, so the name becomes empty and is
  // then rejected as blank.
  name = first == std::string::npos ? "" : name.substr(first, last - first + 1);
  // The empty and length checks run only when `name` is present as a JSON string.
  if (body.has("name") && body.raw()["name"].is_string()) {
    if (name.empty())
      body.reject("name", "Enter a name for the vault.");
    else if (code_points(name) > kMaxVaultNameCharacters)
      body.reject("name", "A vault name can be at most 100 characters.");
  }
  // finish comes after every reject, so all problems with the field are gathered before the body
  // is accepted.
  body.finish();
  return name;
}

nlohmann::json vault_json(const storage::Row& row) {
  return {{"id", row.text(0)},
          {"name", row.text(1)},
          {"is_default", row.boolean(2)},
          {"created_at", row.text(3)}};
}

// The user_id filter means another account's vault reads as not found (404), never as forbidden.
storage::Row require_vault(Context& ctx, const Caller& caller, const std::string& id) {
  auto row = ctx.db.query_one(
      "SELECT id, name, is_default, created_at FROM vaults WHERE id = ? AND user_id = ?",
      {id, caller.user_id});
  if (!row) throw http::ApiError::not_found("This vault could not be found.");
  return *row;
}

}  // namespace

void register_vault_routes(http::Router& router, Context& ctx) {
  router.add("GET", "/api/vaults", authed(ctx, [&ctx](http::Request&, const Caller& caller) {
               nlohmann::json data = nlohmann::json::array();
               // The default vault is listed first; the rest are sorted by name, then by creation
               // time.
               for (const auto& row : ctx.db.query(
                        "SELECT id, name, is_default, created_at FROM vaults WHERE user_id = ? "
                        "ORDER BY is_default DESC, name, created_at",
                        {caller.user_id})) {
                 data.push_back(vault_json(row));
               }
               return http::Response::json(200, {{"data", data}});
             }));

  router.add(
      "POST", "/api/vaults", authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
        // The name is checked before the id is made or anything is written, so a rejected body
        // leaves no row.
        std::string name = read_name(req);
        std::string id = crypto::random_uuid();
        ctx.db.execute(
            "INSERT INTO vaults (id, user_id, name, is_default, created_at) VALUES (?, ?, ?, 0, ?)",
            {id, caller.user_id, name, ctx.now()});
        // The vault is read back from the database, so the response has the same shape as the GET
        // listing.
        return http::Response::json(201, {{"data", vault_json(require_vault(ctx, caller, id))}});
      }));

  router.add(
      "PUT", "/api/vaults/{id}", authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
        std::string id = req.param("id");
        // Ownership is checked before the body, so an unknown vault answers 404 even when the body
        // is also invalid.
        require_vault(ctx, caller, id);
        std::string name = read_name(req);
        ctx.db.execute("UPDATE vaults SET name = ? WHERE id = ? AND user_id = ?",
                       {name, id, caller.user_id});
        return http::Response::json(200, {{"data", vault_json(require_vault(ctx, caller, id))}});
      }));

  router.add(
      "DELETE", "/api/vaults/{id}", authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
        std::string id = req.param("id");
        auto vault = require_vault(ctx, caller, id);
        // Column 2 is is_default, as selected in require_vault.
        if (vault.boolean(2)) {
          throw http::ApiError(422, "Your default vault can't be deleted.");
        }
        // The revision bump, the membership delete and the vault delete commit together or not at
        // all.
        ctx.db.transaction([&] {
          // Items stay in the account; only their membership in this vault goes, which changes
          // each of their records.
          std::int64_t in = vault_changed(ctx, caller.user_id);
          // This must run before item_vaults is cleared, because its subquery finds the items
          // through those very memberships. Each item gets one extra revision and the value from
          // vault_changed as changed_in.
          ctx.db.execute(
              "UPDATE items SET revision = revision + 1, changed_in = ? WHERE id IN "
              "(SELECT item_id FROM item_vaults WHERE vault_id = ?)",
              {in, id});
          ctx.db.execute("DELETE FROM item_vaults WHERE vault_id = ?", {id});
          // The user_id filter repeats the ownership rule that require_vault already checked
          // above.
          ctx.db.execute("DELETE FROM vaults WHERE id = ? AND user_id = ?", {id, caller.user_id});
          touch_items(ctx, caller.user_id);
        });
        return http::Response::no_content();
      }));
}

}  // namespace orvelle
