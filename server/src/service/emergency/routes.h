// Emergency access: naming contacts, their requests, the owner's denial, and the read-only
// hand-over of the owner's wrapped key and items once a request is approved.
#pragma once

#include "service/context.h"

namespace orvelle::emergency {

void register_routes(http::Router& router, Context& ctx);

}  // namespace orvelle::emergency
