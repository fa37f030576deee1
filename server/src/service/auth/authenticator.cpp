#include "service/auth/accounts.h"
#include "service/context.h"
#include "service/sessions/session_expiry.h"

namespace orvelle {

http::Handler authed(Context& ctx, AuthedHandler handler) {
  return [&ctx, handler = std::move(handler)](http::Request& request) {
    std::string header = request.header("authorization");
    static const std::string prefix = "Bearer ";
    if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0) {
      throw http::ApiError(401, "Sign in to continue.");
    }
    std::string digest = token_digest(std::string_view(header).substr(prefix.size()));
    auto row = ctx.db.query_one(
        "SELECT id, user_id, last_active_at FROM sessions WHERE token_hash = ? AND ended_at IS "
        "NULL",
        {digest});
    if (!row) throw http::ApiError::unauthorized();
    Caller caller{row->text(1), row->text(0)};
    if (session_lapsed(ctx, row->text(2))) {
      end_lapsed_session(ctx, caller.session_id, row->text(2));
      throw http::ApiError::unauthorized();
    }
    // To the minute is precise enough for the sessions list, and it spares every read a write.
    if (row->text(2) < format_timestamp(ctx.clock.now() - std::chrono::minutes(1))) {
      ctx.db.execute("UPDATE sessions SET last_active_at = ? WHERE id = ?",
                     {ctx.now(), caller.session_id});
    }
    return handler(request, caller);
  };
}

}  // namespace orvelle
