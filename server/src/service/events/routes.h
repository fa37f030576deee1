// GET /api/vault/events: server-sent events that tell a device when to sync again.
#pragma once

#include "service/context.h"

namespace orvelle::events {

void register_routes(http::Router& router, Context& ctx);

}  // namespace orvelle::events
