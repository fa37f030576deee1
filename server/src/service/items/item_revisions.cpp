#include "service/items/item_revisions.h"

#include <algorithm>
#include <cctype>

#include "service/events/signals.h"
#include "service/items/item_records.h"
#include "service/sessions/session_records.h"

namespace orvelle {

const char* const kItemChangedElsewhere = "This item changed on another device.";

namespace {

const char* const kBadIfMatch =
    "The If-Match header must hold the item's revision: a whole number, quoted or not.";

// A revision as a header carries it: digits, optionally inside double quotes.
std::optional<std::int64_t> header_revision(std::string value) {
  auto first = value.find_first_not_of(" \t");
  auto last = value.find_last_not_of(" \t");
  if (first == std::string::npos) throw http::ApiError(400, kBadIfMatch);
  value = value.substr(first, last - first + 1);
  if (value == "*") return std::nullopt;  // any current record: no precondition
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  if (value.empty() || value.size() > 18 ||
      !std::all_of(value.begin(), value.end(),
                   [](unsigned char c) { return std::isdigit(c) != 0; })) {
    throw http::ApiError(400, kBadIfMatch);
  }
  return std::stoll(value);
}

}  // namespace

std::optional<std::int64_t> read_precondition(const http::Request& request, http::JsonBody* body) {
  std::optional<std::int64_t> from_header;
  bool has_header = request.headers.count("if-match") > 0;
  if (has_header) from_header = header_revision(request.header("if-match"));
  if (!body || !body->has("revision")) return from_header;
  auto from_body = body->optional_integer("revision", "Revision");
  if (!from_body) return from_header;  // rejected on the body already
  if (*from_body < 1) {
    body->reject("revision", "The revision must be a whole number of at least 1.");
    return std::nullopt;
  }
  if (from_header && *from_header != *from_body) {
    body->reject("revision", "The revision in the body and the If-Match header differ.");
    return std::nullopt;
  }
  return from_body;
}

void begin_account_write(Context& ctx, const Caller& caller) {
  // A write that changes nothing, made for the row lock it takes (PostgreSQL; SQLite's
  // transactions already run one at a time).
  ctx.db.execute("UPDATE users SET vault_revision = vault_revision WHERE id = ?", {caller.user_id});
  if (!session_is_live(ctx, caller.session_id)) throw http::ApiError::unauthorized();
}

void require_revision(Context& ctx, const std::string& user_id, const std::string& item_id,
                      std::optional<std::int64_t> expected) {
  // Holds the row first: under PostgreSQL's read-committed, the read below then sees the last
  // committed revision, and no other write of this item can land before this one ends.
  ctx.db.execute("UPDATE items SET revision = revision WHERE id = ?", {item_id});
  if (!expected) return;
  auto row = ctx.db.query_one("SELECT revision FROM items WHERE id = ?", {item_id});
  if (!row) throw http::ApiError::not_found("This item could not be found.");
  if (row->integer(0) == *expected) return;
  auto current = item_record(ctx, user_id, item_id);
  throw http::ApiError(409, kItemChangedElsewhere)
      .with("current", nlohmann::ordered_json::parse(current.dump()));
}

void item_changed(Context& ctx, const std::string& item_id) {
  auto row = ctx.db.query_one("SELECT user_id, org_vault_id FROM items WHERE id = ?", {item_id});
  if (!row) return;
  if (!row->is_null(1)) {
    // An organization item belongs to no account's vault; its members' devices hear of it.
    ctx.db.execute("UPDATE items SET revision = revision + 1 WHERE id = ?", {item_id});
    events::org_item_signal(ctx, item_id);
    return;
  }
  std::int64_t in = vault_changed(ctx, row->text(0));
  ctx.db.execute("UPDATE items SET revision = revision + 1, changed_in = ? WHERE id = ?",
                 {in, item_id});
}

void item_created(Context& ctx, const std::string& user_id, const std::string& item_id) {
  std::int64_t in = vault_changed(ctx, user_id);
  ctx.db.execute("UPDATE items SET changed_in = ? WHERE id = ?", {in, item_id});
}

void item_deleted(Context& ctx, const std::string& user_id, const std::string& item_id) {
  std::int64_t in = vault_changed(ctx, user_id);
  ctx.db.execute(
      "INSERT INTO item_tombstones (item_id, user_id, vault_revision, deleted_at) "
      "VALUES (?, ?, ?, ?)",
      {item_id, user_id, in, ctx.now()});
}

std::int64_t vault_changed(Context& ctx, const std::string& user_id) {
  ctx.db.execute("UPDATE users SET vault_revision = vault_revision + 1 WHERE id = ?", {user_id});
  events::vault_changed_signal(ctx, user_id);
  return vault_revision(ctx, user_id);
}

void require_full_resync(Context& ctx, const std::string& user_id) {
  // Both sides read the row as it was: the floor becomes the new revision.
  ctx.db.execute(
      "UPDATE users SET vault_revision = vault_revision + 1, sync_floor = vault_revision + 1 "
      "WHERE id = ?",
      {user_id});
  events::vault_changed_signal(ctx, user_id);
}

std::int64_t vault_revision(Context& ctx, const std::string& user_id) {
  auto row = ctx.db.query_one("SELECT vault_revision FROM users WHERE id = ?", {user_id});
  if (!row) throw http::ApiError::unauthorized();
  return row->integer(0);
}

}  // namespace orvelle
