/*
 * Registers all collection routes through the collection and grant route groups.
 */
#include "service/collections/routes.h"

namespace orvelle::collections {

void register_routes(http::Router& router, Context& ctx) {
  register_collection_routes(router, ctx);
  register_grant_routes(router, ctx);
}

}  // namespace orvelle::collections
