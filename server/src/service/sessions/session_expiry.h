// When login sessions end by themselves: after `session_idle_days` without a request. Ended
// sessions stay as the account's history, bounded to the most recent ones.
#pragma once

#include <string>

#include "service/context.h"

namespace orvelle {

// How many ended sessions an account keeps for its history.
inline constexpr int kSessionHistoryLength = 100;

// True when a session last active at `last_active_at` has gone unused too long.
bool session_lapsed(const Context& ctx, const std::string& last_active_at);
// Ends one lapsed session, dated the moment it lapsed.
void end_lapsed_session(Context& ctx, const std::string& session_id,
                        const std::string& last_active_at);
// Ends every lapsed session of the account and forgets ended ones beyond the history's length.
void expire_sessions(Context& ctx, const std::string& user_id);

}  // namespace orvelle
