/*
 * Idle expiry of login sessions. Timestamps are compared as text, which relies on format_timestamp
 * writing fixed-width strings that sort in time order. expire_sessions finds lapsed sessions,
 * closes each through end_lapsed_session, then deletes ended sessions beyond
 * kSessionHistoryLength.
 */
#include "service/sessions/session_expiry.h"

#include <chrono>

namespace orvelle {

namespace {

std::chrono::days idle_limit(const Context& ctx) {
  return std::chrono::days(ctx.config.session_idle_days);
}

}  // namespace

bool session_lapsed(const Context& ctx, const std::string& last_active_at) {
  // The comparison is <=, so with a 14-day limit, a session last active exactly 14 days ago has
  // already lapsed.
  return last_active_at <= format_timestamp(ctx.clock.now() - idle_limit(ctx));
}

void end_lapsed_session(Context& ctx, const std::string& session_id,
                        const std::string& last_active_at) {
  auto last = parse_timestamp(last_active_at);
  // The end is dated when the session lapsed (last activity plus the limit), not now. A timestamp
  // that fails to parse falls back to now. The `ended_at IS NULL` guard leaves an already ended
  // session's date alone.
  std::string ended = last ? format_timestamp(*last + idle_limit(ctx)) : ctx.now();
  ctx.db.execute("UPDATE sessions SET ended_at = ? WHERE id = ? AND ended_at IS NULL",
                 {ended, session_id});
}

void expire_sessions(Context& ctx, const std::string& user_id) {
  std::string cutoff = format_timestamp(ctx.clock.now() - idle_limit(ctx));
  for (const auto& row : ctx.db.query(
           "SELECT id, last_active_at FROM sessions WHERE user_id = ? AND ended_at IS NULL AND "
           "last_active_at <= ?",
           {user_id, cutoff})) {
    end_lapsed_session(ctx, row.text(0), row.text(1));
  }
  // Keeps the 100 most recently ended sessions, ties broken by id, and deletes older ended ones.
  // Live sessions are never deleted here.
  ctx.db.execute(
      "DELETE FROM sessions WHERE user_id = ? AND ended_at IS NOT NULL AND id NOT IN ("
      "SELECT id FROM sessions WHERE user_id = ? AND ended_at IS NOT NULL "
      "ORDER BY ended_at DESC, id LIMIT " +
          std::to_string(kSessionHistoryLength) + ")",
      {user_id, user_id});
}

}  // namespace orvelle
