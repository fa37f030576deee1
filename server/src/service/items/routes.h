// Sealed vault items: create, read, update, archive, trash and restore.
#pragma once

#include "service/context.h"

namespace orvelle {

void register_item_routes(http::Router& router, Context& ctx);

}  // namespace orvelle
