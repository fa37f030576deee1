/*
 * Opens a vault event stream for the signed-in account. A VaultStream is registered with the event
 * hub, then handed to the response as a server-sent event stream.
 */
#include "service/events/routes.h"
#include "service/events/vault_stream.h"

namespace orvelle::events {

void register_routes(http::Router& router, Context& ctx) {
  router.add("GET", "/api/vault/events",
             authed(ctx, [&ctx](http::Request&, const Caller& caller) {
               auto stream = std::make_shared<VaultStream>(ctx, ctx.events, caller);
               // When the account already holds its cap of streams on this instance, the new
               // stream is never handed out and the answer is 429.
               if (!ctx.events.add(caller.user_id, stream)) {
                 throw http::ApiError(
                     429, "This account already has " +
                              std::to_string(ctx.config.event_streams_per_account) +
                              " windows listening for vault changes. Close the app in a window "
                              "or on a device you are not using, then try again.");
               }
               http::Response answer;
               answer.content_type = "text/event-stream";
               // Proxies that buffer answers (nginx does by default) would hold events back.
               answer.headers.emplace_back("X-Accel-Buffering", "no");
               // The response owns the stream from here; the hub keeps only a weak reference to
               // it.
               answer.stream = std::move(stream);
               return answer;
             }));
}

}  // namespace orvelle::events
