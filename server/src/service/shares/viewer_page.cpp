// The page that opens share links: one static page and script for every link. It is served
// with a strict content policy, no referrer and no caching, and loads nothing from elsewhere.
#include "service/shares/routes.h"

namespace orvelle {
namespace embedded {
extern const std::string_view kSharePage;
extern const std::string_view kShareScript;
extern const std::string_view kShareStyle;
}  // namespace embedded

namespace shares {

namespace {

http::Response guarded(http::Response response) {
  response.headers.push_back(
      {"Content-Security-Policy",
       "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
       "img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"});
  // The address holds the link's id; the fragment with its key is never sent, but keep even the
  // id away from other sites and from caches.
  response.headers.push_back({"Referrer-Policy", "no-referrer"});
  response.headers.push_back({"Cache-Control", "no-store"});
  response.headers.push_back({"X-Content-Type-Options", "nosniff"});
  return response;
}

}  // namespace

void register_viewer_page(http::Router& router) {
  router.add("GET", "/share/{uuid}", [](http::Request&) {
    return guarded(http::Response::html(200, std::string(embedded::kSharePage)));
  });
  router.add("GET", "/share-viewer.js", [](http::Request&) {
    return guarded(http::Response::text(200, std::string(embedded::kShareScript),
                                        "text/javascript; charset=utf-8"));
  });
  router.add("GET", "/share-viewer.css", [](http::Request&) {
    return guarded(
        http::Response::text(200, std::string(embedded::kShareStyle), "text/css; charset=utf-8"));
  });
}

}  // namespace shares
}  // namespace orvelle
