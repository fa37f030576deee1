// POST /api/testing/clock {"advance_hours": N}: moves "now" forward for every time rule (waits,
// retention, session expiry). Registered only with --insecure-test-clock; never in production.
#include "http/json_body.h"
#include "service/testing/routes.h"

namespace orvelle::testing_routes {

void register_clock_route(http::Router& router, Context& ctx) {
  router.add("POST", "/api/testing/clock", [&ctx](http::Request& req) {
    http::JsonBody body(req);
    auto hours = body.required_integer("advance_hours", "Hours");
    if (hours && (*hours < 0 || *hours > 24 * 366 * 10)) {
      body.reject("advance_hours", "Hours must be between 0 and ten years.");
    }
    body.finish();
    ctx.clock.advance(std::chrono::hours(*hours));
    return http::Response::json(200, {{"now", ctx.now()}});
  });
}

}  // namespace orvelle::testing_routes
