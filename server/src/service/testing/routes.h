// Routes that exist only when the service is started for tests (--insecure-test-clock): they let
// a test outside the process move the service's clock forward, as the in-process tests do.
#pragma once

#include "service/context.h"

namespace orvelle::testing_routes {

void register_clock_route(http::Router& router, Context& ctx);

}  // namespace orvelle::testing_routes
