/*
 * Reads and changes emergency_grants rows for the handlers. Each read joins the owner and the
 * contact in users for their e-mail addresses and goes through to_grant, which reports a requested
 * grant as approved once available_at is no later than the service clock. Each state change is a
 * single UPDATE conditioned on the expected stored status, and its row count tells the caller
 * whether that state still held. A concurrent change therefore makes it return false instead of
 * being overwritten. require_grant is the access gate the handlers call first inside their
 * transaction.
 */
#include "service/emergency/grants.h"

#include <chrono>

#include "crypto/crypto.h"
#include "service/items/item_records.h"

namespace orvelle::emergency {

namespace {

// The column order here is the index order to_grant reads, and the trailing space lets callers
// append WHERE directly.
const char* const kGrantColumns =
    "SELECT g.id, g.owner_id, o.email, g.grantee_id, c.email, g.wrapped_vault_key, g.wait_hours, "
    "g.status, g.available_at, g.created_at FROM emergency_grants g "
    "JOIN users o ON o.id = g.owner_id JOIN users c ON c.id = g.grantee_id ";

const char* const kNoGrant = "This emergency access grant doesn't exist.";

Grant to_grant(Context& ctx, const storage::Row& row) {
  Grant g;
  g.id = row.text(0);
  g.owner_id = row.text(1);
  g.owner_email = row.text(2);
  g.grantee_id = row.text(3);
  g.grantee_email = row.text(4);
  g.wrapped_vault_key = row.text(5);
  g.wait_hours = row.integer(6);
  g.status = row.text(7);
  g.available_at = row.optional_text(8);
  g.created_at = row.text(9);
  // Timestamps are fixed-width UTC text, so comparing the text compares the moments.
  if (g.status == "requested" && g.available_at && *g.available_at <= ctx.now()) {
    // Once the clock reaches the stored available_at exactly, the grant already reads approved,
    // because the comparison is <=.
    g.status = "approved";
  }
  return g;
}

std::vector<Grant> grants_where(Context& ctx, const std::string& condition,
                                const std::string& user_id) {
  std::vector<Grant> out;
  // condition must hold exactly one placeholder, which is bound to user_id. Results come oldest
  // first, with id breaking ties.
  for (const auto& row : ctx.db.query(
           std::string(kGrantColumns) + "WHERE " + condition + " ORDER BY g.created_at, g.id",
           {user_id})) {
    out.push_back(to_grant(ctx, row));
  }
  return out;
}

}  // namespace

Grant require_grant(Context& ctx, const Caller& caller, const std::string& id, Role allowed) {
  // Putting the caller into the WHERE clause makes someone else's grant look absent, a 404, rather
  // than forbidden.
  auto row = ctx.db.query_one(
      std::string(kGrantColumns) + "WHERE g.id = ? AND (g.owner_id = ? OR g.grantee_id = ?)",
      {id, caller.user_id, caller.user_id});
  if (!row) throw http::ApiError::not_found(kNoGrant);
  Grant grant = to_grant(ctx, *row);
  bool is_owner = grant.owner_id == caller.user_id;
  if (allowed == Role::owner && !is_owner) {
    throw http::ApiError(403, "Only the person who named this emergency contact can do this.");
  }
  if (allowed == Role::contact && is_owner) {
    throw http::ApiError(403, "Only your emergency contact can do this, not you as the owner.");
  }
  return grant;
}

bool insert_grant(Context& ctx, const NewGrant& grant, std::string& id) {
  id = crypto::random_uuid();
  try {
    ctx.db.execute(
        "INSERT INTO emergency_grants (id, owner_id, grantee_id, wrapped_vault_key, wait_hours, "
        "status, created_at) VALUES (?, ?, ?, ?, ?, 'active', ?)",
        {id, grant.owner_id, grant.grantee_id, grant.wrapped_vault_key, grant.wait_hours,
         ctx.now()});
  } catch (const storage::ConstraintError&) {
    return false;
  }
  return true;
}

std::vector<Grant> grants_of_owner(Context& ctx, const std::string& user_id) {
  return grants_where(ctx, "g.owner_id = ?", user_id);
}

std::vector<Grant> grants_of_contact(Context& ctx, const std::string& user_id) {
  return grants_where(ctx, "g.grantee_id = ?", user_id);
}

bool mark_requested(Context& ctx, const Grant& grant, std::string& available_at) {
  auto now = ctx.clock.now();
  // With wait_hours 72, available_at is three days after the requested_at written below; both come
  // from one clock reading.
  available_at = format_timestamp(now + std::chrono::hours(grant.wait_hours));
  return ctx.db.execute(
             "UPDATE emergency_grants SET status = 'requested', requested_at = ?, "
             "available_at = ? WHERE id = ? AND status = 'active'",
             {format_timestamp(now), available_at, grant.id}) == 1;
}

void undo_request(Context& ctx, const std::string& id, const std::string& available_at) {
  // The status and available_at conditions leave a row alone if something else changed it after
  // this request.
  ctx.db.execute(
      "UPDATE emergency_grants SET status = 'active', requested_at = NULL, available_at = NULL "
      "WHERE id = ? AND status = 'requested' AND available_at = ?",
      {id, available_at});
}

bool mark_denied(Context& ctx, const std::string& id) {
  // Only rows stored as requested qualify, which also covers grants reported approved. The denial
  // time comes from the service clock.
  return ctx.db.execute(
             "UPDATE emergency_grants SET status = 'denied', denied_at = ? "
             "WHERE id = ? AND status = 'requested'",
             {ctx.now(), id}) == 1;
}

void delete_grant(Context& ctx, const std::string& id) {
  // Deletes in any state; the handler checks ownership with require_grant first.
  ctx.db.execute("DELETE FROM emergency_grants WHERE id = ?", {id});
}

nlohmann::json owner_items(Context& ctx, const std::string& owner_id) {
  // Organization items are sealed under keys the owner's encryption key does not open, and they
  // are the organization's to share: only personal items are handed over.
  return sealed_personal_items(ctx, owner_id);
}

nlohmann::json grant_json(const Grant& grant) {
  nlohmann::json out = {{"id", grant.id},
                        {"status", grant.status},
                        {"wait_hours", grant.wait_hours},
                        {"owner_email", grant.owner_email},
                        {"grantee_email", grant.grantee_email},
                        {"created_at", grant.created_at}};
  // A denied grant keeps its stored available_at, but the answer shows it only while a request is
  // pending or approved.
  if (grant.available_at && (grant.status == "requested" || grant.status == "approved")) {
    out["available_at"] = *grant.available_at;
  }
  return out;
}

}  // namespace orvelle::emergency
