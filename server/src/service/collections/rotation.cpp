#include "service/collections/rotation.h"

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

}  // namespace

void apply_rotation(Context& ctx, const CollectionAccess& collection, const RotationBundle& bundle,
                    const Removal& removal) {
  check_rotation_bundle(bundle, current_target(ctx, collection, removal));
  const std::int64_t version = collection.key_version + 1;
  const std::string now = ctx.now();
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
  for (const auto& i : bundle.items) {
    ctx.db.execute(
        "UPDATE collection_items SET wrapped_item_key = ?, wrapped_item_key_iv = ?, "
        "key_version = ? WHERE collection_id = ? AND item_id = ?",
        {i.wrapped_item_key, i.wrapped_item_key_iv, version, collection.id, i.vault_item_id});
  }
  ctx.db.execute("UPDATE collections SET key_version = ?, updated_at = ? WHERE id = ?",
                 {version, now, collection.id});
}

}  // namespace orvelle::collections
