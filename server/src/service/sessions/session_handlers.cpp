// Login sessions: the active list, the history of ended ones, and ending them from elsewhere.
#include "http/json_body.h"
#include "service/events/signals.h"
#include "service/sessions/routes.h"
#include "service/sessions/session_expiry.h"

namespace orvelle {

namespace {

// Columns are read by position in kColumns order. A null ended_at becomes "". is_current marks the
// session making this request.
nlohmann::json session_json(const storage::Row& row, const Caller& caller) {
  return {{"id", row.text(0)},
          {"device_name", row.text(1)},
          {"user_agent", row.text(2)},
          {"ip_address", row.text(3)},
          {"created_at", row.text(4)},
          {"last_active_at", row.text(5)},
          {"ended_at", row.optional_text(6).value_or("")},
          {"is_current", row.text(0) == caller.session_id}};
}

// Ends with "user_id = ? " and a trailing space so callers append "AND …" clauses, keeping every
// query built from it scoped to the caller.
const char* const kColumns =
    "SELECT id, device_name, user_agent, ip_address, created_at, last_active_at, ended_at "
    "FROM sessions WHERE user_id = ? ";

}  // namespace

void register_session_routes(http::Router& router, Context& ctx) {
  router.add(
      "GET", "/api/sessions", authed(ctx, [&ctx](http::Request&, const Caller& caller) {
        // Expiring first keeps lapsed sessions out of the active list and prunes the history
        // before it is read.
        expire_sessions(ctx, caller.user_id);
        nlohmann::json data = nlohmann::json::array();
        for (const auto& row : ctx.db.query(
                 std::string(kColumns) + "AND ended_at IS NULL ORDER BY last_active_at DESC, id",
                 {caller.user_id})) {
          data.push_back(session_json(row, caller));
        }
        return http::Response::json(200, {{"data", data}});
      }));

  router.add(
      "GET", "/api/sessions/previous", authed(ctx, [&ctx](http::Request&, const Caller& caller) {
        expire_sessions(ctx, caller.user_id);
        nlohmann::json data = nlohmann::json::array();
        // The LIMIT equals the history length, so this list shows exactly what expire_sessions
        // keeps.
        for (const auto& row : ctx.db.query(std::string(kColumns) +
                                                "AND ended_at IS NOT NULL ORDER BY ended_at DESC, "
                                                "id LIMIT " +
                                                std::to_string(kSessionHistoryLength),
                                            {caller.user_id})) {
          data.push_back(session_json(row, caller));
        }
        return http::Response::json(200, {{"data", data}});
      }));

  router.add(
      "DELETE", "/api/sessions/other", authed(ctx, [&ctx](http::Request&, const Caller& caller) {
        // Ends every live session of the caller except the one making this request. The signal is
        // sent even when no row changed.
        ctx.db.execute(
            "UPDATE sessions SET ended_at = ? WHERE user_id = ? AND id <> ? AND ended_at IS NULL",
            {ctx.now(), caller.user_id, caller.session_id});
        events::sessions_changed_signal(ctx, caller.user_id);
        return http::Response::no_content();
      }));

  router.add(
      "DELETE", "/api/sessions/{id}", authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
        // Scoping by user_id gives another user's session id 0 changed rows, the same 404 as an
        // unknown or already ended session.
        auto changed = ctx.db.execute(
            "UPDATE sessions SET ended_at = ? WHERE id = ? AND user_id = ? AND ended_at IS NULL",
            {ctx.now(), req.param("id"), caller.user_id});
        if (changed == 0) {
          throw http::ApiError::not_found("This session could not be found or has already ended.");
        }
        events::sessions_changed_signal(ctx, caller.user_id);
        return http::Response::no_content();
      }));
}

}  // namespace orvelle
