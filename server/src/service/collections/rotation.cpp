#include "service/collections/rotation.h"

#include <algorithm>
#include <vector>

#include "service/events/signals.h"

namespace orvelle::collections {

namespace {

RotationTarget current_target(Context& ctx, const CollectionAccess& collection,
                              const Removal& removal) {
  RotationTarget target;
  target.key_version = collection.key_version;
  for (const auto& row : ctx.db.query(
           "SELECT user_id FROM collection_members WHERE collection_id = ?", {collection.id})) {
    if (row.text(0) != removal.user_id) target.members.insert(row.text(0));
  }
  for (const auto& row :
       ctx.db.query("SELECT service_account_id FROM collection_service_accounts "
                    "WHERE collection_id = ?",
                    {collection.id})) {
    if (row.integer(0) != removal.service_account_id) target.service_accounts.insert(row.integer(0));
  }
  for (const auto& row : ctx.db.query(
           "SELECT item_id FROM collection_items WHERE collection_id = ?", {collection.id})) {
    target.items.insert(row.text(0));
  }
  return target;
}

// The item wraps, many rows per statement: a collection holds thousands of items, and one
// statement per row costs a round trip (PostgreSQL) or a prepare (SQLite) each. Full chunks
// share one statement text, so the engine's prepared statement is reused.
void rewrap_items(Context& ctx, std::int64_t collection_id, std::int64_t version,
                  const std::vector<ItemWrap>& items) {
  constexpr std::size_t kChunk = 200;
  std::string sql;
  std::size_t sql_rows = 0;
  storage::Params params;
  for (std::size_t start = 0; start < items.size(); start += kChunk) {
    const std::size_t rows = std::min(kChunk, items.size() - start);
    if (rows != sql_rows) {
      // VALUES columns are column1, column2, … on both engines.
      sql = "UPDATE collection_items SET wrapped_item_key = v.column2, wrapped_item_key_iv = "
            "v.column3, key_version = ? FROM (VALUES ";
      for (std::size_t r = 0; r < rows; ++r) sql += r == 0 ? "(?, ?, ?)" : ", (?, ?, ?)";
      sql += ") AS v WHERE collection_items.collection_id = ? AND collection_items.item_id = "
             "v.column1";
      sql_rows = rows;
    }
    params.clear();
    params.reserve(rows * 3 + 2);
    params.emplace_back(version);
    for (std::size_t r = start; r < start + rows; ++r) {
      params.emplace_back(items[r].vault_item_id);
      params.emplace_back(items[r].wrapped_item_key);
      params.emplace_back(items[r].wrapped_item_key_iv);
    }
    params.emplace_back(collection_id);
    ctx.db.execute(sql, params);
  }
}

}  // namespace

void apply_rotation(Context& ctx, const CollectionAccess& collection, const RotationBundle& bundle,
                    const Removal& removal) {
  check_rotation_bundle(bundle, current_target(ctx, collection, removal));
  const std::int64_t version = collection.key_version + 1;
  const std::string now = ctx.now();
  // Before the removal, so the member who leaves hears of it too.
  events::collection_items_signal(ctx, collection.id);
  if (removal.user_id) {
    ctx.db.execute("DELETE FROM collection_members WHERE collection_id = ? AND user_id = ?",
                   {collection.id, *removal.user_id});
  }
  if (removal.service_account_id) {
    ctx.db.execute(
        "DELETE FROM collection_service_accounts WHERE collection_id = ? AND service_account_id = ?",
        {collection.id, *removal.service_account_id});
  }
  for (const auto& m : bundle.members) {
    ctx.db.execute(
        "UPDATE collection_members SET wrapped_collection_key = ?, key_version = ? "
        "WHERE collection_id = ? AND user_id = ?",
        {m.wrapped_collection_key, version, collection.id, m.user_id});
  }
  for (const auto& s : bundle.service_accounts) {
    ctx.db.execute(
        "UPDATE collection_service_accounts SET wrapped_collection_key = ?, key_version = ? "
        "WHERE collection_id = ? AND service_account_id = ?",
        {s.wrapped_collection_key, version, collection.id, s.service_account_id});
  }
  rewrap_items(ctx, collection.id, version, bundle.items);
  // Each re-sealed item is a changed record: a device holding the old wrap must fetch it again,
  // and a write naming the revision from before the rotation is refused.
  ctx.db.execute(
      "UPDATE items SET revision = revision + 1 WHERE id IN (SELECT item_id FROM "
      "collection_items WHERE collection_id = ?)",
      {collection.id});
  ctx.db.execute("UPDATE collections SET key_version = ?, updated_at = ? WHERE id = ?",
                 {version, now, collection.id});
}

}  // namespace orvelle::collections
