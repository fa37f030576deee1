// Named vaults and which items they hold.
#pragma once

#include "service/context.h"

namespace orvelle {

void register_vault_routes(http::Router& router, Context& ctx);

}  // namespace orvelle
