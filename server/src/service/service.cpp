/*
 * Assembles the vault service. Service::Impl owns the config, the failed-login limiter, the
 * outbox, the breach list, the event hub and the router, and hands references to them to the
 * handlers through one Context. Building it migrates the database, connects database notices to
 * the event hub, installs the error translation and registers each route group. handle then only
 * dispatches through the router, and the account and organization helpers call into the same
 * Context.
 */
#include "service/service.h"

#include <algorithm>

#include "crypto/crypto.h"
#include "http/router.h"
#include "service/account/routes.h"
#include "service/auth/accounts.h"
#include "service/auth/routes.h"
#include "service/collections/routes.h"
#include "service/context.h"
#include "service/emergency/routes.h"
#include "service/events/routes.h"
#include "service/events/signals.h"
#include "service/items/routes.h"
#include "service/keys/routes.h"
#include "service/organizations/organizations.h"
#include "service/organizations/routes.h"
#include "service/referrals/routes.h"
#include "service/passkeys/routes.h"
#include "service/security/routes.h"
#include "service/service_accounts/routes.h"
#include "service/sessions/routes.h"
#include "service/shares/routes.h"
#include "service/testing/routes.h"
#include "service/vaults/routes.h"
#include "service/website/routes.h"
#include "storage/migrations.h"

namespace orvelle {

namespace {

const char* const kDatabaseUnavailable =
    "The vault service cannot reach its database right now, so your request may not have been "
    "completed. Try again in a moment.";

}  // namespace

// Members are built in declaration order and destroyed in reverse, so everything ctx refers to
// must be declared above it.
struct Service::Impl {
  ServiceConfig config;
  RateLimiter failed_logins;
  Outbox outbox;
  BreachRange breach;
  events::EventHub events;
  Context ctx;
  http::Router router;
  // Last, so it stops (and stops calling into `events`) before the rest goes.
  std::unique_ptr<storage::Database::Listening> listening;

  // The initializers read the member config, not cfg, which has already been moved from; this
  // works only because config is the first member.
  Impl(storage::Database& db, Clock& clock, ServiceConfig cfg)
      : config(std::move(cfg)),
        failed_logins(db, clock, config.failed_login_window),
        outbox(config.outbox_path),
        breach(BreachRange::load(config.breach_file)),
        events(static_cast<std::size_t>(std::max(0, config.event_streams_per_account))),
        ctx{db, clock, config, failed_logins, outbox, breach, events} {
    // The schema is migrated before the listener starts and before any route can run.
    storage::migrate(db);
    listening = db.listen(events::kChannel,
                          [this](const std::string& notice) { events.deliver(notice); });
    // The database out of reach, or a write whose outcome is unknown: never a success, never
    // the driver's text.
    router.translate_errors([](const std::exception& e) -> std::optional<http::Response> {
      // Only UnavailableError is translated. Returning nullopt leaves every other exception to the
      // router's own handling.
      if (!dynamic_cast<const storage::UnavailableError*>(&e)) return std::nullopt;
      return http::error_response(503, kDatabaseUnavailable);
    });
    register_auth_routes(router, ctx);
    register_session_routes(router, ctx);
    register_item_routes(router, ctx);
    register_vault_routes(router, ctx);
    register_account_routes(router, ctx);
    register_plan_routes(router, ctx);
    keys::register_routes(router, ctx);
    passkeys::register_routes(router, ctx);
    shares::register_routes(router, ctx);
    collections::register_routes(router, ctx);
    service_accounts::register_routes(router, ctx);
    organizations::register_routes(router, ctx);
    referrals::register_routes(router, ctx);
    shares::register_viewer_page(router);
    emergency::register_routes(router, ctx);
    events::register_routes(router, ctx);
    // The clock route exists only when the config enables the test clock.
    if (config.test_clock) testing_routes::register_clock_route(router, ctx);
    register_website_routes(router, ctx);
  }
};

Service::Service(storage::Database& db, Clock& clock, ServiceConfig config)
    : impl_(std::make_unique<Impl>(db, clock, std::move(config))) {}

Service::~Service() = default;

http::Response Service::handle(http::Request& request) { return impl_->router.dispatch(request); }

std::vector<http::Router::Entry> Service::routes() const { return impl_->router.entries(); }

std::string Service::create_account_with_password(const std::string& email,
                                                  const std::string& password, bool verified,
                                                  std::uint32_t iterations) {
  NewAccount account;
  account.email = email;
  account.salt = crypto::random_key_b64();
  account.kdf_iterations = iterations;
  // 64 bytes are derived. Only the last 32 are kept, base64-encoded, and the whole buffer is wiped
  // straight after.
  std::string derived = crypto::pbkdf2_sha256(password, account.salt, iterations, 64);
  account.auth_key_hash = crypto::base64_encode(std::string_view(derived).substr(32));
  crypto::wipe(derived);
  account.verified = verified;
  std::string id = create_account(impl_->ctx, account);
  // The verification is sent only after the account exists, since it needs the new id.
  if (!verified) send_verification(impl_->ctx, id);
  return id;
}

std::string Service::create_pending_organization(const std::string& name,
                                                 const std::string& owner_email) {
  return organizations::create_pending_organization(impl_->ctx, name, owner_email);
}

}  // namespace orvelle
