// Passkeys: registration options, verified registration, listing and removal.
#pragma once

#include "service/context.h"

namespace orvelle::passkeys {

void register_routes(http::Router& router, Context& ctx);

// The relying party the service registers passkeys for: the configured RP ID, else the host of
// the public URL; and the page origins it accepts, else the public URL's origin.
std::string relying_party_id(const ServiceConfig& config);
std::vector<std::string> allowed_origins(const ServiceConfig& config);

}  // namespace orvelle::passkeys
