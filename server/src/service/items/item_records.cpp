#include "service/items/item_records.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "http/json_writer.h"
#include "service/auth/accounts.h"
#include "service/events/signals.h"
#include "service/items/item_revisions.h"
#include "service/items/retention_due.h"

namespace orvelle {

namespace {

const char* const kItemColumns =
    "SELECT id, type, ciphertext, iv, org_vault_id, created_at, updated_at, archived_at, "
    "deleted_at, revision FROM items ";

nlohmann::json null_or(const std::optional<std::string>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

nlohmann::json to_json(const storage::Row& row, std::vector<std::string> vault_ids) {
  return {
      {"id", row.text(0)},
      {"type", row.text(1)},
      {"ciphertext", row.text(2)},
      {"iv", row.text(3)},
      {"org_vault_id", null_or(row.optional_text(4))},
      {"created_at", row.text(5)},
      {"updated_at", row.text(6)},
      {"archived_at", null_or(row.optional_text(7))},
      {"deleted_at", null_or(row.optional_text(8))},
      {"revision", row.integer(9)},
      {"vault_ids", std::move(vault_ids)},
      {"collections", nlohmann::json::array()},
  };
}

}  // namespace

void apply_retention(Context& ctx, const std::string& user_id) {
  using std::chrono::days;
  // Travel mode hides the items, so their clocks stand still (see set_travel_mode).
  if (travel_mode_on(ctx, user_id)) return;
  auto now = ctx.clock.now();
  auto archive_for = days(ctx.config.archive_retention_days);
  auto trash_for = days(ctx.config.trash_retention_days);
  std::string archive_cutoff = format_timestamp(now - archive_for);
  std::string trash_cutoff = format_timestamp(now - trash_for);
  // Almost always nothing is due: then the read goes on without taking the write lock.
  if (!retention_due(ctx, user_id, archive_cutoff, trash_cutoff)) return;
  ctx.db.transaction([&] {
    // The account row is held from here, so the next vault revision is known before the moved
    // items and the tombstones of the deleted ones carry it. Another request may have done the
    // work meanwhile: the revision goes up only when something changed.
    ctx.db.execute("UPDATE users SET vault_revision = vault_revision WHERE id = ?", {user_id});
    std::int64_t in = vault_revision(ctx, user_id) + 1;
    bool changed = false;
    auto expired = ctx.db.query(
        "SELECT id, archived_at FROM items WHERE user_id = ? AND org_vault_id IS NULL AND "
        "deleted_at IS NULL AND archived_at IS NOT NULL AND archived_at <= ?",
        {user_id, archive_cutoff});
    for (const auto& row : expired) {
      auto archived = parse_timestamp(row.text(1));
      auto moved = archived ? *archived + archive_for : now;
      ctx.db.execute(
          "UPDATE items SET deleted_at = ?, revision = revision + 1, changed_in = ? WHERE id = ?",
          {format_timestamp(moved), in, row.text(0)});
      changed = true;
    }
    const char* const purged =
        "FROM items WHERE user_id = ? AND org_vault_id IS NULL AND deleted_at IS NOT NULL AND "
        "deleted_at <= ?";
    if (ctx.db.execute(std::string("INSERT INTO item_tombstones (item_id, user_id, "
                                   "vault_revision, deleted_at) SELECT id, user_id, ?, ? ") +
                           purged,
                       {in, ctx.now(), user_id, trash_cutoff}) > 0) {
      ctx.db.execute(std::string("DELETE ") + purged, {user_id, trash_cutoff});
      changed = true;
    }
    if (changed) {
      touch_items(ctx, user_id);
      ctx.db.execute("UPDATE users SET vault_revision = ? WHERE id = ?", {in, user_id});
      events::vault_changed_signal(ctx, user_id);
    }
  });
}

bool travel_mode_on(Context& ctx, const std::string& user_id) {
  auto row = ctx.db.query_one("SELECT travel_mode_enabled FROM users WHERE id = ?", {user_id});
  return row && row->boolean(0);
}

void set_travel_mode(Context& ctx, const std::string& user_id, bool enabled) {
  auto now = ctx.clock.now();
  std::string now_text = format_timestamp(now);
  ctx.db.transaction([&] {
    if (enabled) {
      // Every item disappears from the devices: a copy from before cannot follow by changes.
      require_full_resync(ctx, user_id);
      // Turning it on again keeps the first start: the pause runs from there.
      ctx.db.execute(
          "UPDATE users SET travel_mode_enabled = 1, "
          "travel_mode_since = COALESCE(travel_mode_since, ?) WHERE id = ?",
          {now_text, user_id});
      return;
    }
    auto since_row = ctx.db.query_one(
        "SELECT travel_mode_since FROM users WHERE id = ? AND travel_mode_enabled = 1", {user_id});
    // Conditional, so that two requests turning it off at once resume the clocks only once.
    if (ctx.db.execute("UPDATE users SET travel_mode_enabled = 0, travel_mode_since = NULL "
                       "WHERE id = ? AND travel_mode_enabled = 1",
                       {user_id}) != 1) {
      return;
    }
    // Every item reappears on the devices.
    require_full_resync(ctx, user_id);
    if (!since_row || since_row->is_null(0)) return;
    auto since = parse_timestamp(since_row->text(0));
    if (!since || *since >= now) return;
    // An item archived or trashed during the trip starts its clock now; one from before gets
    // the whole pause back.
    auto resumed = [&](const std::optional<std::string>& at) -> storage::Value {
      if (!at) return nullptr;
      auto t = parse_timestamp(*at);
      if (!t) return *at;
      return format_timestamp(*t + (now - std::max(*t, *since)));
    };
    for (const auto& row : ctx.db.query(
             "SELECT id, archived_at, deleted_at FROM items WHERE user_id = ? AND "
             "(archived_at IS NOT NULL OR deleted_at IS NOT NULL)",
             {user_id})) {
      ctx.db.execute(
          "UPDATE items SET archived_at = ?, deleted_at = ?, revision = revision + 1 WHERE id = ?",
          {resumed(row.optional_text(1)), resumed(row.optional_text(2)), row.text(0)});
    }
  });
}

void write_item_records(Context& ctx, http::JsonWriter& out, const std::string& user_id,
                        const std::string& condition, storage::Params params) {
  // Travel mode hides personal items on every device; nothing is deleted.
  std::string filter = travel_mode_on(ctx, user_id) ? " AND i.org_vault_id IS NOT NULL" : "";
  if (!condition.empty()) filter += " AND " + condition;
  // Written straight out while the rows are read rather than built as a tree: a thousand sealed
  // items make about a megabyte, and the tree, then copying the rows, cost more than everything
  // else on this path. Same fields, same order (by name) and same text as item_record's. An item
  // in several vaults comes as one row per vault, next to each other; its vault ids are sorted
  // here, since asking SQL for that order made SQLite copy every row into a sorter.
  out.begin_array();
  std::string open_item;  // the item written up to its `vault_ids`
  std::vector<std::string> vault_ids;
  auto close_item = [&] {
    std::sort(vault_ids.begin(), vault_ids.end());
    out.key("vault_ids").begin_array();
    for (const auto& id : vault_ids) out.string(id);
    out.end_array().end_object();
    vault_ids.clear();
  };
  params.insert(params.begin(), user_id);
  ctx.db.for_each_row(
      "SELECT i.id, i.type, i.ciphertext, i.iv, i.org_vault_id, i.created_at, i.updated_at, "
      "i.archived_at, i.deleted_at, iv.vault_id, CAST(i.revision AS TEXT) FROM items i "
      "LEFT JOIN item_vaults iv ON iv.item_id = i.id "
      "WHERE i.user_id = ? AND i.org_vault_id IS NULL" +
          filter + " ORDER BY i.created_at DESC, i.id",
      params, [&](const storage::RowView& row) {
        if (row.text(0) != open_item) {
          if (!open_item.empty()) close_item();
          open_item = row.text(0);
          auto text_or_null = [&](const char* name, std::size_t column) {
            out.key(name);
            row.is_null(column) ? out.null() : out.string(row.text(column));
          };
          out.begin_object();
          text_or_null("archived_at", 7);
          out.key("ciphertext").string(row.text(2));
          out.key("collections").begin_array().end_array();
          out.key("created_at").string(row.text(5));
          text_or_null("deleted_at", 8);
          out.key("id").string(row.text(0));
          out.key("iv").string(row.text(3));
          text_or_null("org_vault_id", 4);
          out.key("revision").integer(std::stoll(std::string(row.text(10))));
          out.key("type").string(row.text(1));
          out.key("updated_at").string(row.text(6));
        }
        if (!row.is_null(9)) vault_ids.emplace_back(row.text(9));
      });
  if (!open_item.empty()) close_item();
  out.end_array();
}

std::string item_list_json(Context& ctx, const std::string& user_id) {
  apply_retention(ctx, user_id);
  // Room for about as much as this thread's last list, so that growing a megabyte does not copy
  // it several times over.
  static thread_local std::size_t last_size = 64 * 1024;
  std::string body;
  body.reserve(last_size + last_size / 8);
  http::JsonWriter out(body);
  // Read before the items: a change landing in between then shows in the items but not in the
  // revision, so a client that names this revision later is refused rather than believed.
  std::int64_t revision_of_vault = vault_revision(ctx, user_id);
  out.begin_object().key("data");
  write_item_records(ctx, out, user_id, "", {});
  out.key("vault_revision").integer(revision_of_vault).end_object();
  last_size = body.size();
  return body;
}

void require_item(Context& ctx, const std::string& user_id, const std::string& item_id,
                  ItemUse use) {
  auto row = ctx.db.query_one("SELECT org_vault_id, user_id FROM items WHERE id = ?", {item_id});
  if (row && !row->is_null(0)) {
    collections::require_org_item(ctx, user_id, item_id, use);
    return;
  }
  if (!row || row->text(1) != user_id || travel_mode_on(ctx, user_id)) {
    throw http::ApiError::not_found("This item could not be found.");
  }
}

nlohmann::json item_record(Context& ctx, const std::string& user_id, const std::string& item_id) {
  require_item(ctx, user_id, item_id);
  auto row = ctx.db.query_one(std::string(kItemColumns) + "WHERE id = ?", {item_id});
  if (!row) throw http::ApiError::not_found("This item could not be found.");
  if (!row->is_null(4)) {
    nlohmann::json record = to_json(*row, {});
    record.update(collections::org_item_fields(ctx, user_id, item_id));
    return record;
  }
  std::vector<std::string> vault_ids;
  for (const auto& m : ctx.db.query(
           "SELECT vault_id FROM item_vaults WHERE item_id = ? ORDER BY vault_id", {item_id})) {
    vault_ids.push_back(m.text(0));
  }
  return to_json(*row, std::move(vault_ids));
}

bool is_live_personal_item(Context& ctx, const std::string& user_id, const std::string& item_id) {
  return ctx.db
      .query_one(
          "SELECT id FROM items WHERE id = ? AND user_id = ? AND deleted_at IS NULL "
          "AND org_vault_id IS NULL",
          {item_id, user_id})
      .has_value();
}

nlohmann::json sealed_personal_items(Context& ctx, const std::string& user_id) {
  nlohmann::json out = nlohmann::json::array();
  if (travel_mode_on(ctx, user_id)) return out;
  for (const auto& row : ctx.db.query(
           "SELECT id, type, ciphertext, iv FROM items WHERE user_id = ? AND org_vault_id IS NULL "
           "AND deleted_at IS NULL ORDER BY created_at DESC, id",
           {user_id})) {
    out.push_back({{"id", row.text(0)},
                   {"type", row.text(1)},
                   {"ciphertext", row.text(2)},
                   {"iv", row.text(3)}});
  }
  return out;
}

std::vector<ItemPlanFacts> item_plan_facts(Context& ctx, const std::string& user_id) {
  std::vector<ItemPlanFacts> out;
  // Organization items are the organization's, not part of this account's plan.
  for (const auto& row : ctx.db.query("SELECT type, name, domain, updated_at, archived_at, "
                                      "deleted_at FROM items WHERE user_id = ? AND "
                                      "org_vault_id IS NULL",
                                      {user_id})) {
    out.push_back({row.text(0), row.optional_text(1), row.optional_text(2), row.text(3),
                   !row.is_null(4), !row.is_null(5)});
  }
  return out;
}

}  // namespace orvelle
