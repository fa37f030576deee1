// Preferences, travel mode and the account-deletion request.
#pragma once

#include "service/context.h"

namespace orvelle {

void register_account_routes(http::Router& router, Context& ctx);

}  // namespace orvelle
