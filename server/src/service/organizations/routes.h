// Organizations and their members.
#pragma once

#include "service/context.h"

namespace orvelle::organizations {

void register_routes(http::Router& router, Context& ctx);

}  // namespace orvelle::organizations
