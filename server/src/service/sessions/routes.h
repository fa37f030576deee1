// The caller's sessions: the active list, its history, revoking one or all.
#pragma once

#include "service/context.h"

namespace orvelle {

void register_session_routes(http::Router& router, Context& ctx);

}  // namespace orvelle
