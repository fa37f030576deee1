#include "service/items/item_changes.h"

#include "http/json_writer.h"
#include "service/items/item_records.h"

namespace orvelle {

namespace {

// Drops the tombstones past their keep and raises the account's sync floor to the newest of
// them: a cursor older than that may have missed the deletion.
void drop_old_tombstones(Context& ctx, const std::string& user_id) {
  std::string cutoff = format_timestamp(ctx.clock.now() - std::chrono::days(kTombstoneDays));
  const char* const old = "FROM item_tombstones WHERE user_id = ? AND deleted_at < ?";
  auto newest =
      ctx.db.query_one(std::string("SELECT MAX(vault_revision) ") + old, {user_id, cutoff});
  if (!newest || newest->is_null(0)) return;  // nothing is due: no write on this read
  ctx.db.transaction([&] {
    ctx.db.execute("UPDATE users SET sync_floor = ? WHERE id = ? AND sync_floor < ?",
                   {newest->integer(0), user_id, newest->integer(0)});
    ctx.db.execute(std::string("DELETE ") + old, {user_id, cutoff});
  });
}

}  // namespace

std::optional<std::string> item_changes_json(Context& ctx, const std::string& user_id,
                                             std::int64_t since) {
  apply_retention(ctx, user_id);
  drop_old_tombstones(ctx, user_id);
  // Read before the changes, as the list does: a change landing in between is sent now and
  // again with the next cursor, never missed.
  auto row =
      ctx.db.query_one("SELECT vault_revision, sync_floor FROM users WHERE id = ?", {user_id});
  if (!row) throw http::ApiError::unauthorized();
  std::int64_t current = row->integer(0);
  if (since < row->integer(1) || since > current) return std::nullopt;

  std::string body;
  http::JsonWriter out(body);
  out.begin_object().key("data");
  write_item_records(ctx, out, user_id, "i.changed_in > ?", {since});
  out.key("deleted").begin_array();
  if (!travel_mode_on(ctx, user_id)) {
    for (const auto& gone : ctx.db.query(
             "SELECT item_id FROM item_tombstones WHERE user_id = ? AND vault_revision > ? "
             "ORDER BY vault_revision, item_id",
             {user_id, since})) {
      out.string(gone.text(0));
    }
  }
  out.end_array();
  out.key("vault_revision").integer(current).key("cursor").string(std::to_string(current));
  out.end_object();
  return body;
}

}  // namespace orvelle
