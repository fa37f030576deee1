// The service's small website: home, sign-up and e-mail verification pages.
#pragma once

#include "service/context.h"

namespace orvelle {

void register_website_routes(http::Router& router, Context& ctx);

}  // namespace orvelle
