/*
 * Registers both route groups of this namespace on the router, service accounts first and then
 * OAuth clients.
 */
#include "service/service_accounts/routes.h"

namespace orvelle::service_accounts {

void register_routes(http::Router& router, Context& ctx) {
  register_service_account_routes(router, ctx);
  register_oauth_client_routes(router, ctx);
}

}  // namespace orvelle::service_accounts
