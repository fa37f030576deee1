// Referral info and invitations by e-mail.
#pragma once

#include "service/context.h"

namespace orvelle::referrals {

void register_routes(http::Router& router, Context& ctx);

}  // namespace orvelle::referrals
