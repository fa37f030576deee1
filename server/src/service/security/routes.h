// The security center's service side: the breach range and the action plan.
#pragma once

#include "service/context.h"

namespace orvelle {

void register_plan_routes(http::Router& router, Context& ctx);

}  // namespace orvelle
