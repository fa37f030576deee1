// Vault items: the service keeps the sealed payload, its type and dates, vault memberships and,
// from updates, a plaintext copy of the name and website used only by the action plan.
#include <algorithm>
#include <array>
#include <string_view>

#include "crypto/crypto.h"
#include "http/json_body.h"
#include "service/auth/accounts.h"
#include "service/collections/org_items.h"
#include "service/events/signals.h"
#include "service/items/item_changes.h"
#include "service/items/item_records.h"
#include "service/items/item_revisions.h"
#include "service/items/routes.h"
#include "service/vaults/vault_records.h"

namespace orvelle {

namespace {

// The accepted item types. POST refuses any other string, and PUT never reads a type, so an item
// keeps the type it was made with.
constexpr std::array<std::string_view, 23> kItemTypes = {"login",
                                                         "note",
                                                         "card",
                                                         "identity",
                                                         "password",
                                                         "document",
                                                         "totp",
                                                         "email",
                                                         "api_credentials",
                                                         "bank_account",
                                                         "crypto_wallet",
                                                         "database",
                                                         "driver_license",
                                                         "medical_record",
                                                         "membership",
                                                         "outdoor_license",
                                                         "passport",
                                                         "rewards",
                                                         "ssh_key",
                                                         "server",
                                                         "ssn",
                                                         "software_license",
                                                         "wireless_router"};

// Checks only the form of the sealed payload, never its content. The ciphertext must be non-empty
// base64, and the IV must decode to exactly 12 bytes. Each test runs only when its field is
// present in the body, and bytes serves as scratch for both decodes.
void check_sealed(http::JsonBody& body, const std::string& ciphertext, const std::string& iv) {
  std::string bytes;
  if (body.has("ciphertext") && (ciphertext.empty() || !crypto::base64_decode(ciphertext, bytes))) {
    body.reject("ciphertext", "The encrypted item must be base64 text.");
  }
  // For example, 16 base64 characters decode to 12 bytes and pass. 24 characters decode to 18
  // bytes and are refused.
  if (body.has("iv") && (!crypto::base64_decode(iv, bytes) || bytes.size() != 12)) {
    body.reject("iv", "The IV must be 12 bytes in base64.");
  }
}

// Reads an optional plaintext copy for the action plan. size() counts bytes, so the 2048 limit is
// reached sooner by non-ASCII text.
std::optional<std::string> plaintext_copy(http::JsonBody& body, const std::string& key,
                                          const std::string& label) {
  auto value = body.optional_string(key, label);
  if (value && value->size() > 2048) body.reject(key, label + " can be at most 2048 characters.");
  return value;
}

// A cursor as the list and the changes answer give it out: a vault revision.
std::int64_t read_cursor(const std::string& text) {
  // Only 1 to 18 decimal digits pass, so stoll cannot overflow an int64. "42" and "0042" both give
  // 42, while "", "-1", "4e2" and any 19-digit cursor get a 400.
  if (text.empty() || text.size() > 18 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    throw http::ApiError(400, "The cursor must be one an earlier answer gave out.");
  }
  return std::stoll(text);
}

}  // namespace

// Each route that writes an existing item follows the same order. It checks the item and parses
// the body first. Inside the transaction it calls begin_account_write, then require_item again
// (the item may have changed since the first check), then require_revision against the client's
// precondition.
void register_item_routes(http::Router& router, Context& ctx) {
  router.add("GET", "/api/vault/items",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               // Without since, the whole list is sent. With since, read_cursor runs before
               // item_changes_json, so a malformed cursor is a 400 before any read. A well-formed
               // cursor that the changes cannot serve becomes a 410 with full_resync set.
               auto since = req.query.find("since");
               if (since == req.query.end()) {
                 return http::Response::text(200, item_list_json(ctx, caller.user_id),
                                             "application/json; charset=utf-8");
               }
               auto changes = item_changes_json(ctx, caller.user_id, read_cursor(since->second));
               if (!changes) {
                 throw http::ApiError(410,
                                      "This device's copy of the vault is too old to bring up to "
                                      "date. Load the whole vault again.")
                     .with("full_resync", true);
               }
               return http::Response::text(200, std::move(*changes),
                                           "application/json; charset=utf-8");
             }));

  router.add("GET", "/api/vault/items/{id}",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               // Retention runs first, so an archived item past its keep is shown already in the
               // trash, and one past the trash keep is gone.
               apply_retention(ctx, caller.user_id);
               return http::Response::json(
                   200, {{"data", item_record(ctx, caller.user_id, req.param("id"))}});
             }));

  router.add(
      "POST", "/api/vault/items", authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
        http::JsonBody body(req);
        std::string type = body.required_string("type", "Item type");
        std::string ciphertext = body.required_string("ciphertext", "Encrypted item");
        std::string iv = body.required_string("iv", "IV");
        // The type is compared with kItemTypes only when the body holds it as a JSON string. A
        // value of another kind is left to required_string.
        if (body.has("type") &&
            std::find(kItemTypes.begin(), kItemTypes.end(), type) == kItemTypes.end() &&
            body.raw()["type"].is_string()) {
          body.reject("type", "Choose one of the known item types.");
        }
        check_sealed(body, ciphertext, iv);
        // An item made in collections belongs to the organization, sealed under its own key.
        auto placement = collections::read_item_placement(body);
        body.finish();
        std::string id = crypto::random_uuid();
        // The same now fills both created_at and updated_at, so a new item's two dates match.
        std::string now = ctx.now();
        ctx.db.transaction([&] {
          begin_account_write(ctx, caller);
          // An organization item stores its name and domain (NULL when absent) alongside its
          // vault, and place_org_item files it. The return ends the lambda, so the default-vault
          // filing, touch_items and item_created below run only for personal items.
          if (placement) {
            auto text_or_null = [](const std::optional<std::string>& v) {
              return v ? storage::Value(*v) : storage::Value(nullptr);
            };
            ctx.db.execute(
                "INSERT INTO items (id, user_id, type, ciphertext, iv, name, domain, "
                "org_vault_id, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {id, caller.user_id, type, ciphertext, iv, text_or_null(placement->name),
                 text_or_null(placement->domain), placement->org_vault_id, now, now});
            collections::place_org_item(ctx, caller.user_id, id, *placement);
            return;
          }
          ctx.db.execute(
              "INSERT INTO items (id, user_id, type, ciphertext, iv, created_at, updated_at) "
              "VALUES (?, ?, ?, ?, ?, ?, ?)",
              {id, caller.user_id, type, ciphertext, iv, now, now});
          // New items are filed into the account's default vault.
          file_into_default_vault(ctx, id, caller.user_id);
          touch_items(ctx, caller.user_id);
          item_created(ctx, caller.user_id, id);
        });
        // The record is read after the commit and through item_record, so the 201 answer has the
        // same shape as a GET of the item.
        return http::Response::json(201, {{"data", item_record(ctx, caller.user_id, id)}});
      }));

  router.add(
      "PUT", "/api/vault/items/{id}", authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
        std::string id = req.param("id");
        // This first check refuses an unknown item before the body is parsed. The check is
        // repeated inside the transaction.
        require_item(ctx, caller.user_id, id, ItemUse::write);
        http::JsonBody body(req);
        std::string ciphertext = body.required_string("ciphertext", "Encrypted item");
        std::string iv = body.required_string("iv", "IV");
        auto name = plaintext_copy(body, "name", "Name");
        auto domain = plaintext_copy(body, "domain", "Website");
        check_sealed(body, ciphertext, iv);
        // The precondition is checked only inside the transaction, after require_item has run
        // again. A stale edit is therefore refused there rather than before.
        auto expected = read_precondition(req, &body);
        body.finish();
        ctx.db.transaction([&] {
          begin_account_write(ctx, caller);
          require_item(ctx, caller.user_id, id, ItemUse::write);
          require_revision(ctx, caller.user_id, id, expected);
          // A re-encryption sends neither copy and leaves them as they were; an edit sends
          // the name and, when the item has one, the website.
          if (body.has("name") || body.has("domain")) {
            // Both copies are written whenever either one is sent. A body with a name but no
            // domain sets domain to NULL.
            ctx.db.execute(
                "UPDATE items SET ciphertext = ?, iv = ?, name = ?, domain = ?, updated_at = ? "
                "WHERE id = ?",
                {ciphertext, iv, name ? storage::Value(*name) : storage::Value(nullptr),
                 domain ? storage::Value(*domain) : storage::Value(nullptr), ctx.now(), id});
            touch_items(ctx, caller.user_id);
          } else {
            // A re-seal under a new master password: the same content under another key. The
            // item keeps its date and the action plan, which reads only the plaintext copies,
            // stays as it is.
            ctx.db.execute("UPDATE items SET ciphertext = ?, iv = ? WHERE id = ?",
                           {ciphertext, iv, id});
          }
          // item_changed runs after both branches because the ciphertext was replaced either way.
          // touch_items runs only after an edit.
          item_changed(ctx, id);
        });
        return http::Response::json(200, {{"data", item_record(ctx, caller.user_id, id)}});
      }));

  router.add("PATCH", "/api/vault/items/{id}/archive",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               std::string id = req.param("id");
               // Retention first: an archived item it has just moved to the trash then gets the
               // 422 below instead of being toggled.
               apply_retention(ctx, caller.user_id);
               require_item(ctx, caller.user_id, id, ItemUse::write);
               http::JsonBody body(req);
               auto expected = read_precondition(req, &body);
               body.finish();
               ctx.db.transaction([&] {
                 begin_account_write(ctx, caller);
                 require_item(ctx, caller.user_id, id, ItemUse::write);
                 require_revision(ctx, caller.user_id, id, expected);
                 // Read under the row lock: two toggles at once must not both archive.
                 auto row = ctx.db.query_one(
                     "SELECT archived_at, deleted_at FROM items WHERE id = ?", {id});
                 if (!row) throw http::ApiError::not_found("This item could not be found.");
                 // A trashed item must be restored before it can be archived. Restoring also
                 // clears archived_at.
                 if (!row->is_null(1)) {
                   throw http::ApiError(422, "This item is in the trash. Restore it first.");
                 }
                 // This is a toggle. An active item gets now as archived_at, and an archived one
                 // gets NULL back, so sending the request twice returns the item to where it
                 // started.
                 storage::Value archived_at =
                     row->is_null(0) ? storage::Value(ctx.now()) : storage::Value(nullptr);
                 ctx.db.execute("UPDATE items SET archived_at = ? WHERE id = ?", {archived_at, id});
                 item_changed(ctx, id);
                 touch_items(ctx, caller.user_id);
               });
               return http::Response::json(200, {{"data", item_record(ctx, caller.user_id, id)}});
             }));

  router.add("POST", "/api/vault/items/{id}/restore",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               std::string id = req.param("id");
               apply_retention(ctx, caller.user_id);
               require_item(ctx, caller.user_id, id, ItemUse::write);
               http::JsonBody body(req);
               auto expected = read_precondition(req, &body);
               body.finish();
               // A restored item comes back active: were it still archived, retention would send
               // it straight back to the trash.
               ctx.db.transaction([&] {
                 begin_account_write(ctx, caller);
                 require_item(ctx, caller.user_id, id, ItemUse::write);
                 require_revision(ctx, caller.user_id, id, expected);
                 // The update matches only a trashed item. Restoring an item that is not in the
                 // trash still answers 200 with its record but records no item change, and
                 // touch_items runs either way.
                 if (ctx.db.execute(
                         "UPDATE items SET deleted_at = NULL, archived_at = NULL WHERE id = ? AND "
                         "deleted_at IS NOT NULL",
                         {id}) > 0) {
                   item_changed(ctx, id);
                 }
                 touch_items(ctx, caller.user_id);
               });
               return http::Response::json(200, {{"data", item_record(ctx, caller.user_id, id)}});
             }));

  router.add("DELETE", "/api/vault/items/{id}/force",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               std::string id = req.param("id");
               apply_retention(ctx, caller.user_id);
               require_item(ctx, caller.user_id, id, ItemUse::write);
               auto expected = read_precondition(req);
               ctx.db.transaction([&] {
                 begin_account_write(ctx, caller);
                 require_item(ctx, caller.user_id, id, ItemUse::write);
                 require_revision(ctx, caller.user_id, id, expected);
                 // Only the trash deletes for good: a stale "Delete forever" must never destroy
                 // an item that another device restored in the meantime.
                 auto row = ctx.db.query_one("SELECT deleted_at, org_vault_id, user_id FROM items "
                                             "WHERE id = ?",
                                             {id});
                 if (!row) throw http::ApiError::not_found("This item could not be found.");
                 if (row->is_null(0)) {
                   throw http::ApiError(
                       409,
                       "This item is not in the trash. Only items in the trash can be "
                       "deleted for good.");
                 }
                 // A personal item goes through item_deleted with the owner's id taken from the
                 // row. For an organization item, the members are signalled instead, and before
                 // the DELETE, because org_item_signal finds them through the item's collection
                 // links.
                 if (row->is_null(1)) {
                   item_deleted(ctx, row->text(2), id);
                 } else {
                   events::org_item_signal(ctx, id);  // while the collections still hold it
                 }
                 ctx.db.execute("DELETE FROM items WHERE id = ? AND deleted_at IS NOT NULL", {id});
                 touch_items(ctx, caller.user_id);
               });
               return http::Response::no_content();
             }));

  router.add("DELETE", "/api/vault/items/{id}/vaults/{vaultId}",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               std::string id = req.param("id");
               std::string vault_id = req.param("vaultId");
               // No ItemUse is passed here, unlike the routes that rewrite the item itself. A
               // vault of another account answers the same 404 as a missing one.
               require_item(ctx, caller.user_id, id);
               if (!vault_belongs_to(ctx, vault_id, caller.user_id)) {
                 throw http::ApiError::not_found("This vault could not be found.");
               }
               auto expected = read_precondition(req);
               std::int64_t removed = 0;
               ctx.db.transaction([&] {
                 begin_account_write(ctx, caller);
                 require_item(ctx, caller.user_id, id);
                 require_revision(ctx, caller.user_id, id, expected);
                 // removed is the count from remove_from_vault. item_changed and touch_items run
                 // only when a link went away, and a zero count becomes a 404 only after the
                 // transaction has returned.
                 removed = remove_from_vault(ctx, id, vault_id);
                 if (removed) {
                   item_changed(ctx, id);
                   touch_items(ctx, caller.user_id);
                 }
               });
               if (!removed)
                 throw http::ApiError::not_found("This item is not filed in that vault.");
               return http::Response::no_content();
             }));
}

}  // namespace orvelle
