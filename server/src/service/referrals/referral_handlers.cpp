// GET /referrals, POST /invitations, GET /invitations.
#include "http/json_body.h"
#include "service/referrals/invitations.h"
#include "service/referrals/referrals.h"
#include "service/referrals/routes.h"

namespace orvelle::referrals {

// Each route wraps its service result in a data field. The caller's account comes from authed,
// never from the request body or path.
void register_routes(http::Router& router, Context& ctx) {
  router.add("GET", "/api/referrals", authed(ctx, [&ctx](http::Request&, const Caller& caller) {
               return http::Response::json(200, {{"data", referral_info(ctx, caller.user_id)}});
             }));

  router.add(
      "POST", "/api/invitations", authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
        http::JsonBody body(req);
        std::string email = body.required_string("email", "Email address");
        // The body is finished before send_invitation runs, so a malformed body is answered before
        // any invitation is stored or mailed.
        body.finish();
        // 201, because the answer is the newly created invitation record.
        return http::Response::json(201, {{"data", send_invitation(ctx, caller.user_id, email)}});
      }));

  router.add("GET", "/api/invitations", authed(ctx, [&ctx](http::Request&, const Caller& caller) {
               return http::Response::json(200, {{"data", invitations_of(ctx, caller.user_id)}});
             }));
}

}  // namespace orvelle::referrals
