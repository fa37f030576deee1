// Share links: the owner's create and revoke calls, the public calls of the viewer page, and the
// viewer page itself.
#pragma once

#include "service/context.h"

namespace orvelle::shares {

void register_routes(http::Router& router, Context& ctx);
void register_viewer_page(http::Router& router);

}  // namespace orvelle::shares
