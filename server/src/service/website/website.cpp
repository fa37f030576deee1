// The minimal product website served beside the API: home page, sign-up page, verification
// links, a billing placeholder and the breach-range stand-in.
#include <thread>

#include "service/auth/accounts.h"
#include "service/website/routes.h"

namespace orvelle {

namespace embedded {
extern const std::string_view kHomePage;
extern const std::string_view kSignupPage;
extern const std::string_view kSignupScript;
}  // namespace embedded

namespace {

// The title and text are placed into the HTML as they are, with no escaping; every caller here
// passes fixed strings.
std::string simple_page(const std::string& title, const std::string& text) {
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + title +
         " · Orvelle</title><meta name=\"viewport\" content=\"width=device-width, "
         "initial-scale=1\">"
         "<style>body{font-family:system-ui,sans-serif;max-width:32rem;margin:4rem auto;padding:0 "
         "1rem;"
         "color:#0f1f3d}a{color:#0d9488}</style></head><body><h1>" +
         title + "</h1><p>" + text + "</p><p><a href=\"/\">Orvelle</a></p></body></html>";
}

}  // namespace

void register_website_routes(http::Router& router, Context& ctx) {
  router.add("GET", "/", [](http::Request&) {
    return http::Response::html(200, std::string(embedded::kHomePage));
  });
  router.add("GET", "/signup", [](http::Request&) {
    return http::Response::html(200, std::string(embedded::kSignupPage));
  });
  router.add("GET", "/signup.js", [](http::Request&) {
    return http::Response::text(200, std::string(embedded::kSignupScript),
                                "text/javascript; charset=utf-8");
  });

  router.add("GET", "/verify", [&ctx](http::Request& req) {
    auto it = req.query.find("token");
    // A missing token and a failed verification get the same 400 page, so the response does not
    // show which case happened.
    if (it == req.query.end() || !verify_email_token(ctx, it->second)) {
      return http::Response::html(
          400,
          simple_page("This link does not work",
                      "The verification link is not valid or was already used. Sign in from the "
                      "desktop app and choose \"Resend verification email\" to get a new one."));
    }
    // This is reached only when verify_email_token answers true for the given token.
    return http::Response::html(
        200,
        simple_page(
            "Email address verified",
            "Your email address is verified. You can sign in from the Orvelle desktop app now."));
  });

  router.add("GET", "/vault/billing", [](http::Request&) {
    return http::Response::html(
        200,
        simple_page("Billing",
                    "This local Orvelle service has no plans or billing: everything is included."));
  });

  // The prefix from the path is passed to the range lookup unchanged; its format is judged by what
  // the lookup returns.
  router.add("GET", "/breach/range/{prefix}", [&ctx](http::Request& req) {
    // The delay is only applied when it is configured above zero, and it comes before the lookup,
    // so even rejected prefixes wait.
    if (ctx.config.breach_delay.count() > 0) std::this_thread::sleep_for(ctx.config.breach_delay);
    auto text = ctx.breach.range(req.param("prefix"));
    // An empty result from range is reported as a malformed prefix, with status 400.
    if (!text) {
      throw http::ApiError(400, "The hash prefix must be exactly five hexadecimal digits.");
    }
    return http::Response::text(200, *text, "text/plain; charset=utf-8");
  });
}

}  // namespace orvelle
