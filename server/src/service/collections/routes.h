// Collections of an organization: the collections themselves, their members and service
// accounts with access levels, key rotation, and their items.
#pragma once

#include "service/context.h"

namespace orvelle::collections {

void register_routes(http::Router& router, Context& ctx);
void register_collection_routes(http::Router& router, Context& ctx);
void register_grant_routes(http::Router& router, Context& ctx);

}  // namespace orvelle::collections
