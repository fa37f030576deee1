/*
 * Wraps a handler so it runs only for a live, unlapsed session named by a "Bearer" token. The
 * token is hashed with token_digest and looked up. A lapsed session is ended and refused.
 * last_active_at is rewritten only when it is more than a minute old.
 */
#include "service/auth/accounts.h"
#include "service/context.h"
#include "service/sessions/session_expiry.h"
#include "service/sessions/session_records.h"

namespace orvelle {

http::Handler authed(Context& ctx, AuthedHandler handler) {
  return [&ctx, handler = std::move(handler)](http::Request& request) {
    std::string header = request.header("authorization");
    static const std::string prefix = "Bearer ";
    // A header of exactly "Bearer " with nothing after it is refused along with any other scheme;
    // the prefix match is case-sensitive.
    if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0) {
      throw http::ApiError(401, "Sign in to continue.");
    }
    std::string digest = token_digest(std::string_view(header).substr(prefix.size()));
    auto session = find_live_session(ctx, digest);
    if (!session) throw http::ApiError::unauthorized();
    Caller caller{session->user_id, session->id};
    // The session is ended here, before the 401, so the next call finds no session.
    if (session_lapsed(ctx, session->last_active_at)) {
      end_lapsed_session(ctx, caller.session_id, session->last_active_at);
      throw http::ApiError::unauthorized();
    }
    // To the minute is precise enough for the sessions list, and it spares every read a write.
    if (session->last_active_at < format_timestamp(ctx.clock.now() - std::chrono::minutes(1))) {
      mark_session_active(ctx, caller.session_id);
    }
    return handler(request, caller);
  };
}

}  // namespace orvelle
