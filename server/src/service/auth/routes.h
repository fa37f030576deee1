// Sign-up, e-mail verification, sign-in and the account record.
#pragma once

#include "service/context.h"

namespace orvelle {

void register_auth_routes(http::Router& router, Context& ctx);

}  // namespace orvelle
