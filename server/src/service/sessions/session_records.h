// The sessions table, for the areas that start, check and end sessions: sign-in, the bearer-token
// check, sign-out and the password change. Lapsing and the history live in session_expiry.h.
#pragma once

#include <optional>
#include <string>

#include "http/request.h"
#include "service/context.h"

namespace orvelle {

// A live (not ended) session found by its token's digest.
struct LiveSession {
  std::string id;
  std::string user_id;
  std::string last_active_at;
  std::string created_at;
  std::string device_name;
};

// Starts a session for the account and answers its bearer token (only its digest is stored).
std::string start_session(Context& ctx, const std::string& user_id, const http::Request& request);
std::optional<LiveSession> find_live_session(Context& ctx, const std::string& token_digest);
// The session as stored, ended or not.
std::optional<LiveSession> find_session(Context& ctx, const std::string& session_id);
// True while the session has not ended (read afresh: inside a transaction, after a lock).
bool session_is_live(Context& ctx, const std::string& session_id);
void mark_session_active(Context& ctx, const std::string& session_id);
void end_session(Context& ctx, const std::string& session_id);
// Ends every live session of the account but `keep_session_id`.
void end_other_sessions(Context& ctx, const std::string& user_id,
                        const std::string& keep_session_id);

}  // namespace orvelle
