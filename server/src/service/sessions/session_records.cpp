/*
 * Table access for the areas that start, check and end sessions. start_session stores the digest
 * of a random token and returns the token itself. find_live_session later looks a session up by
 * that digest among unended rows. mark_session_active, end_session and end_other_sessions update
 * timestamps, and both ending calls send sessions_changed_signal for the owning user.
 */
#include "service/sessions/session_records.h"

#include "crypto/crypto.h"
#include "service/auth/accounts.h"
#include "service/events/signals.h"
#include "service/sessions/device_name.h"
#include "service/sessions/session_expiry.h"

namespace orvelle {

namespace {

// The column order must match the field order that session_from fills in LiveSession.
const char* const kSessionColumns = "id, user_id, last_active_at, created_at, device_name";

LiveSession session_from(const storage::Row& row) {
  // A null device_name becomes "".
  return {row.text(0), row.text(1), row.text(2), row.text(3), row.optional_text(4).value_or("")};
}

}  // namespace

std::string start_session(Context& ctx, const std::string& user_id, const http::Request& request) {
  std::string token = crypto::random_token();
  // The User-Agent is cut to 512 characters before it is stored and turned into a device name.
  std::string user_agent = request.header("user-agent").substr(0, 512);
  std::string now = ctx.now();
  ctx.db.execute(
      "INSERT INTO sessions (id, user_id, token_hash, device_name, user_agent, ip_address, "
      "created_at, last_active_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      {crypto::random_uuid(), user_id, token_digest(token), device_name_from_user_agent(user_agent),
       user_agent, request.client_address, now, now});
  // Each sign-in adds a session that will one day join the history: keep the history bounded.
  expire_sessions(ctx, user_id);
  return token;
}

// Only unended sessions match, so the token of an ended session yields nothing.
std::optional<LiveSession> find_live_session(Context& ctx, const std::string& token_digest) {
  auto row = ctx.db.query_one(std::string("SELECT ") + kSessionColumns +
                                  " FROM sessions WHERE token_hash = ? AND ended_at IS NULL",
                              {token_digest});
  if (!row) return std::nullopt;
  return session_from(*row);
}

std::optional<LiveSession> find_session(Context& ctx, const std::string& session_id) {
  auto row = ctx.db.query_one(
      std::string("SELECT ") + kSessionColumns + " FROM sessions WHERE id = ?", {session_id});
  if (!row) return std::nullopt;
  return session_from(*row);
}

bool session_is_live(Context& ctx, const std::string& session_id) {
  return ctx.db.query_one("SELECT 1 FROM sessions WHERE id = ? AND ended_at IS NULL", {session_id})
      .has_value();
}

void mark_session_active(Context& ctx, const std::string& session_id) {
  // The update has no ended_at condition and applies to any session with this id.
  ctx.db.execute("UPDATE sessions SET last_active_at = ? WHERE id = ?", {ctx.now(), session_id});
}

void end_session(Context& ctx, const std::string& session_id) {
  ctx.db.execute("UPDATE sessions SET ended_at = ? WHERE id = ?", {ctx.now(), session_id});
  // Its event streams close.
  if (auto row = ctx.db.query_one("SELECT user_id FROM sessions WHERE id = ?", {session_id})) {
    events::sessions_changed_signal(ctx, row->text(0));
  }
}

void end_other_sessions(Context& ctx, const std::string& user_id,
                        const std::string& keep_session_id) {
  // The same update as DELETE /api/sessions/other, followed by the signal for the account.
  ctx.db.execute(
      "UPDATE sessions SET ended_at = ? WHERE user_id = ? AND id <> ? AND ended_at IS NULL",
      {ctx.now(), user_id, keep_session_id});
  events::sessions_changed_signal(ctx, user_id);
}

}  // namespace orvelle
