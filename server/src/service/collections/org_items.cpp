/*
 * Ties organization items to the collections that hold them. read_item_placement checks a creation
 * body so that collection_ids and item_key_wraps name the same set of collections, each once.
 * place_org_item then runs inside the creation transaction: it checks editor rights under lock,
 * the organization and each wrap's key version, and inserts one collection_items row per wrap.
 * require_org_item gates item access by collection membership. org_item_fields and
 * item_access_levels report the highest level a caller holds across the collections that hold an
 * item.
 */
#include "service/collections/org_items.h"

#include <set>

#include "service/collections/access.h"
#include "service/collections/rotation_bundle.h"
#include "service/collections/wraps.h"
#include "service/events/signals.h"

namespace orvelle::collections {

namespace {

const char* const kItemNotFound = "This item could not be found.";
const char* const kEditorsOnly =
    "Only the collection's editors and managers can add or change its items.";
// Compared with std::string::size(), so the limit counts bytes.
constexpr std::size_t kMaxPlaintextCopy = 2048;

std::optional<std::string> plaintext_copy(http::JsonBody& body, const std::string& key,
                                          const std::string& label) {
  auto value = body.optional_string(key, label);
  if (value && value->size() > kMaxPlaintextCopy) {
    body.reject(key, label + " can be at most 2048 characters.");
  }
  return value;
}

}  // namespace

std::optional<ItemPlacement> read_item_placement(http::JsonBody& body) {
  // Without org_vault_id nothing else is read, and a personal item goes on untouched.
  if (!body.has("org_vault_id")) return std::nullopt;
  ItemPlacement placement;
  placement.org_vault_id = body.required_string("org_vault_id", "Organization");
  placement.name = plaintext_copy(body, "name", "Name");
  placement.domain = plaintext_copy(body, "domain", "Website");
  body.accept("collection_ids");
  body.accept("item_key_wraps");
  const auto& raw = body.raw();
  auto ids = raw.find("collection_ids");
  auto wraps = raw.find("item_key_wraps");
  std::set<std::int64_t> collection_ids;
  // A missing, non-array or empty list gives one rejection. Nothing returns early here, so the
  // wraps are still checked.
  if (ids == raw.end() || !ids->is_array() || ids->empty()) {
    body.reject("collection_ids", "Choose at least one collection for this item.");
  } else {
    for (const auto& id : *ids) {
      // A non-integer or repeated id stops the scan with a single rejection; for example, [4, 4]
      // fails on the second 4.
      if (!id.is_number_integer() || !collection_ids.insert(id.get<std::int64_t>()).second) {
        body.reject("collection_ids", "Collections must be listed by id, each once.");
        break;
      }
    }
  }
  std::set<std::int64_t> wrapped;
  // Without a wraps array there is nothing to match, so the partial placement is returned at once,
  // with the rejection on body.
  if (wraps == raw.end() || !wraps->is_array()) {
    body.reject("item_key_wraps", "The item key must be wrapped for each collection.");
    return placement;
  }
  for (const auto& w : *wraps) {
    ItemKeyWrap wrap;
    // Each wrap must be an object with integer collection_id and key_version and string key and IV
    // before any get<> runs, so get<> cannot throw on a wrong type.
    bool ok = w.is_object() && w.contains("collection_id") && w["collection_id"].is_number_integer() &&
              w.contains("wrapped_item_key") && w["wrapped_item_key"].is_string() &&
              w.contains("wrapped_item_key_iv") && w["wrapped_item_key_iv"].is_string() &&
              w.contains("key_version") && w["key_version"].is_number_integer();
    if (ok) {
      wrap.collection_id = w["collection_id"].get<std::int64_t>();
      wrap.wrapped_item_key = w["wrapped_item_key"].get<std::string>();
      wrap.wrapped_item_key_iv = w["wrapped_item_key_iv"].get<std::string>();
      wrap.key_version = w["key_version"].get<std::int64_t>();
      // is_item_wrap checks the sizes, and a second wrap for the same collection fails here.
      ok = is_item_wrap(wrap.wrapped_item_key, wrap.wrapped_item_key_iv) &&
           wrapped.insert(wrap.collection_id).second;
    }
    if (!ok) {
      body.reject("item_key_wraps",
                  "Each item-key wrap needs its collection, a wrapped key of the right size with "
                  "a 12-byte IV, and the collection's key version.");
      return placement;
    }
    placement.wraps.push_back(std::move(wrap));
  }
  // Compared only when nothing was rejected, so each problem gets one message. Example:
  // collection_ids [1, 2] with a wrap for 1 only gives {1} != {1, 2}.
  if (body.ok() && wrapped != collection_ids) {
    body.reject("item_key_wraps", "The item key must be wrapped for each collection, once.");
  }
  return placement;
}

void place_org_item(Context& ctx, const std::string& user_id, const std::string& item_id,
                    const ItemPlacement& placement) {
  for (const auto& wrap : placement.wraps) {
    // Locks each collection with write intent and requires editor or manager; a failure aborts the
    // caller's transaction.
    auto c = require_level(ctx, std::to_string(wrap.collection_id), user_id, Level::editor,
                           kEditorsOnly, organizations::Intent::write);
    if (c.organization_id != placement.org_vault_id) {
      throw http::ApiError(422, "Each collection must belong to the item's organization.",
                           {{"collection_ids",
                             {"Each collection must belong to the item's organization."}}});
    }
    // The stored version comes from c, which equals the wrap's after this check.
    if (wrap.key_version != c.key_version) throw http::ApiError(409, kKeyChanged);
    ctx.db.execute(
        "INSERT INTO collection_items (collection_id, item_id, wrapped_item_key, "
        "wrapped_item_key_iv, key_version, added_at) VALUES (?, ?, ?, ?, ?, ?)",
        {c.id, item_id, wrap.wrapped_item_key, wrap.wrapped_item_key_iv, c.key_version,
         ctx.now()});
  }
  // One signal after all rows, not one per collection.
  events::org_item_signal(ctx, item_id);
}

void require_org_item(Context& ctx, const std::string& user_id, const std::string& item_id,
                      ItemUse use) {
  // Only collections the caller is a member of count, so an item held only by other collections
  // looks absent.
  auto rows = ctx.db.query(
      "SELECT m.collection_id, m.access_level FROM collection_items l JOIN collection_members m "
      "ON m.collection_id = l.collection_id WHERE l.item_id = ? AND m.user_id = ? "
      "ORDER BY m.collection_id",
      {item_id, user_id});
  // 404 rather than 403, so a non-member cannot tell that the item exists.
  if (rows.empty()) throw http::ApiError::not_found(kItemNotFound);
  if (use == ItemUse::read) return;
  // Rows come in collection-id order, so the lowest-id collection where the caller is editor or
  // above is the one locked and re-checked.
  for (const auto& row : rows) {
    auto level = parse_level(row.text(1));
    if (level && *level >= Level::editor) {
      // Locks the collection (and checks again under the lock) for the write that follows.
      require_level(ctx, std::to_string(row.integer(0)), user_id, Level::editor, kEditorsOnly,
                    organizations::Intent::write);
      return;
    }
  }
  throw http::ApiError(403, kEditorsOnly);
}

nlohmann::json org_item_fields(Context& ctx, const std::string& user_id,
                               const std::string& item_id) {
  nlohmann::json fields = {{"collections", nlohmann::json::array()}};
  std::optional<Level> highest;
  for (const auto& row : ctx.db.query(
           "SELECT c.id, c.name, l.wrapped_item_key, l.wrapped_item_key_iv, l.key_version, "
           "m.access_level FROM "
           "collection_items l JOIN collections c ON c.id = l.collection_id JOIN "
           "collection_members m ON m.collection_id = c.id AND m.user_id = ? WHERE l.item_id = ? "
           "ORDER BY c.id",
           {user_id, item_id})) {
    // The wrap fields come from the first row, the lowest collection id the caller belongs to.
    if (fields["collections"].empty()) {
      fields["collection_id"] = row.integer(0);
      fields["wrapped_item_key"] = row.text(2);
      fields["wrapped_item_key_iv"] = row.text(3);
      fields["key_version"] = row.integer(4);
    }
    fields["collections"].push_back({{"id", row.integer(0)}, {"name", row.text(1)}});
    auto level = parse_level(row.text(5));
    if (level && (!highest || *level > *highest)) highest = level;
  }
  // Null when the caller is a member of none of the item's collections.
  fields["my_access_level"] = highest ? nlohmann::json(level_name(*highest)) : nlohmann::json();
  return fields;
}

std::map<std::string, std::string> item_access_levels(Context& ctx, std::int64_t collection_id,
                                                      const std::string& user_id) {
  std::map<std::string, Level> highest;
  // Self-join: for each item in this collection, every collection holding it where the caller is a
  // member. Example: an item in 5 as viewer and in 7 as editor reports editor when asked for 5.
  for (const auto& row : ctx.db.query(
           "SELECT l.item_id, m.access_level FROM collection_items l JOIN collection_items o ON "
           "o.item_id = l.item_id JOIN collection_members m ON m.collection_id = o.collection_id "
           "AND m.user_id = ? WHERE l.collection_id = ?",
           {user_id, collection_id})) {
    auto level = parse_level(row.text(1));
    if (!level) continue;
    // emplace keeps the first level seen, and later rows raise it only when they are higher.
    auto [at, added] = highest.emplace(row.text(0), *level);
    if (!added && *level > at->second) at->second = *level;
  }
  std::map<std::string, std::string> out;
  for (const auto& [item, level] : highest) out.emplace(item, level_name(level));
  return out;
}

}  // namespace orvelle::collections
