// Key pairs and public-key lookup.
#pragma once

#include "service/context.h"

namespace orvelle::keys {

void register_routes(http::Router& router, Context& ctx);

}  // namespace orvelle::keys
