// What every group of handlers shares: storage, the clock, the options and the few in-memory
// helpers. Built once by the Service.
#pragma once

#include <functional>
#include <string>

#include "http/request.h"
#include "http/response.h"
#include "http/router.h"
#include "service/config.h"
#include "service/events/event_hub.h"
#include "service/outbox.h"
#include "service/rate_limiter.h"
#include "service/security/breach_range.h"
#include "storage/database.h"
#include "util/clock.h"
#include "util/time_format.h"

namespace orvelle {

struct Context {
  storage::Database& db;
  Clock& clock;
  const ServiceConfig& config;
  RateLimiter& failed_logins;
  Outbox& outbox;
  BreachRange& breach;
  events::EventHub& events;

  std::string now() const { return format_timestamp(clock.now()); }
};

// The signed-in caller of an authenticated request.
struct Caller {
  std::string user_id;
  std::string session_id;
};

using AuthedHandler = std::function<http::Response(http::Request&, const Caller&)>;

// Wraps a handler so that it runs only with a valid bearer token (401 otherwise).
http::Handler authed(Context& ctx, AuthedHandler handler);

}  // namespace orvelle
