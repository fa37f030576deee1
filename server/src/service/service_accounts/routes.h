// Service accounts and OAuth clients of an organization: machine identities with their own key
// pair and API key, and registrations of applications that sign users in.
#pragma once

#include "service/context.h"

namespace orvelle::service_accounts {

void register_routes(http::Router& router, Context& ctx);
void register_service_account_routes(http::Router& router, Context& ctx);
void register_oauth_client_routes(http::Router& router, Context& ctx);

}  // namespace orvelle::service_accounts
