// GET/POST /emergency-access, DELETE /emergency-access/{id}, POST /emergency-access/{id}/request
// and /deny, GET /emergency-access/{id} and /emergency-access/{id}/items.
#include <algorithm>
#include <array>
#include <iostream>
#include <memory>

#include "crypto/crypto.h"
#include "http/json_body.h"
#include "service/auth/accounts.h"
#include "service/emergency/grants.h"
#include "service/emergency/routes.h"
#include "service/keys/key_pairs.h"
#include "service/rate_limiter.h"

namespace orvelle::emergency {

namespace {

// Only these wait periods are accepted, and a body that leaves wait_hours out gets
// kDefaultWaitHours, so 48 is refused and an absent value means 72.
constexpr std::array<std::int64_t, 4> kWaitHours = {24, 72, 168, 336};
constexpr std::int64_t kDefaultWaitHours = 72;
// RSA-OAEP under a 2048-bit key always gives 256 bytes; the key-pair endpoint takes no other size.
constexpr std::size_t kWrappedKeyBytes = 256;
// Additions naming an address without a key pair, allowed per owner per window: the endpoint
// must not become a way around the public-key lookup's limit.
constexpr int kUnknownContactsPerWindow = 30;
constexpr std::chrono::minutes kUnknownContactWindow{15};

const char* const kNoContact = "No account with a key pair uses this email address.";
const char* const kNotApproved = "Access hasn't been approved yet.";

// Validates a new grant's body and resolves the contact address to an account with a key pair.
// Every field problem goes through body.reject, while too many unknown addresses end the request
// at once with a 429.
NewGrant read_new_grant(http::Request& req, Context& ctx, const Caller& caller,
                        RateLimiter& misses) {
  http::JsonBody body(req);
  std::string email = normalize_email(body.required_string("contact_email", "Contact's email"));
  std::string wrapped = body.required_string("wrapped_vault_key", "Wrapped vault key");
  auto wait = body.optional_integer("wait_hours", "Wait period");

  std::string bytes;
  // Only a present string value is size-checked, so a missing or non-string field carries just the
  // message required_string gave it. A valid value decodes to exactly 256 bytes.
  if (body.has("wrapped_vault_key") && body.raw()["wrapped_vault_key"].is_string() &&
      (!crypto::base64_decode(wrapped, bytes) || bytes.size() != kWrappedKeyBytes)) {
    body.reject("wrapped_vault_key",
                "The wrapped vault key must be 256 bytes of RSA-OAEP output in base64.");
  }
  if (wait && std::find(kWaitHours.begin(), kWaitHours.end(), *wait) == kWaitHours.end()) {
    body.reject("wait_hours", "The wait period must be 24, 72, 168 or 336 hours.");
  }
  NewGrant grant;
  grant.owner_id = caller.user_id;
  grant.wrapped_vault_key = wrapped;
  grant.wait_hours = wait.value_or(kDefaultWaitHours);
  // The lookup and the miss counting run only for a string value, so a malformed field never uses
  // up the owner's allowance.
  if (body.has("contact_email") && body.raw()["contact_email"].is_string()) {
    std::string limit_key = "emergency-contact:" + caller.user_id;
    if (email.empty()) {
      body.reject("contact_email", "Enter an email address.");
    } else if (misses.blocked(limit_key, kUnknownContactsPerWindow)) {
      throw http::ApiError(429, "Too many additions of unknown addresses. Wait " +
                                    std::to_string(kUnknownContactWindow.count()) +
                                    " minutes and try again.");
    } else if (auto contact = keys::find_public_key(ctx, email)) {
      grant.grantee_id = contact->user_id;
      if (grant.grantee_id == caller.user_id) {
        body.reject("contact_email", "You can't name yourself as your own emergency contact.");
      }
    } else {
      // Only addresses without a key pair count toward the limit; found contacts and naming
      // oneself do not.
      misses.record_failure(limit_key);
      body.reject("contact_email", kNoContact);
    }
  }
  body.finish();
  return grant;
}

// The contact reads the owner's key and items only while the grant is approved.
void require_approved(const Grant& grant) {
  // A denied grant gets its own message, while an active grant, or a request still inside its
  // wait, gets kNotApproved.
  if (grant.status == "denied") {
    throw http::ApiError(403, "The owner denied your request for access.");
  }
  if (grant.status != "approved") throw http::ApiError(403, kNotApproved);
}

std::string request_notice(const Grant& grant, const std::string& available_at) {
  return grant.grantee_email +
         " asked for emergency access to your Orvelle vault.\n\n"
         "Unless you act, they will be able to read your vault from " +
         available_at +
         " (UTC). If you did not expect this, open Orvelle, go to Emergency access and remove "
         "them before then.";
}

}  // namespace

void register_routes(http::Router& router, Context& ctx) {
  router.add(
      "GET", "/api/emergency-access", authed(ctx, [&ctx](http::Request&, const Caller& caller) {
        nlohmann::json granted = nlohmann::json::array();
        nlohmann::json granted_to_me = nlohmann::json::array();
        ctx.db.transaction([&] {
          // Cleared inside the lambda too, so that if the transaction runs it more than once, no
          // grant is listed twice.
          granted = nlohmann::json::array();
          granted_to_me = nlohmann::json::array();
          for (const auto& g : grants_of_owner(ctx, caller.user_id))
            granted.push_back(grant_json(g));
          for (const auto& g : grants_of_contact(ctx, caller.user_id))
            granted_to_me.push_back(grant_json(g));
        });
        return http::Response::json(200, {{"granted", granted}, {"granted_to_me", granted_to_me}});
      }));

  // One limiter serves this route. It is created at registration and kept alive by the handler's
  // copy of the pointer, so every request shares the count of unknown addresses.
  auto misses = std::make_shared<RateLimiter>(ctx.db, ctx.clock, kUnknownContactWindow);
  router.add("POST", "/api/emergency-access",
             authed(ctx, [&ctx, misses](http::Request& req, const Caller& caller) {
               NewGrant grant = read_new_grant(req, ctx, caller, *misses);
               std::string id;
               // A false insert means the owner already names this contact, which becomes a 409
               // instead of a second grant.
               if (!insert_grant(ctx, grant, id)) {
                 throw http::ApiError(409,
                                      "This person is already one of your emergency contacts.");
               }
               Grant created;
               // Read back through require_grant so the answer carries both e-mail addresses and
               // the status as reported, not just the inserted fields.
               ctx.db.transaction([&] { created = require_grant(ctx, caller, id, Role::owner); });
               return http::Response::json(201, {{"data", grant_json(created)}});
             }));

  router.add("DELETE", "/api/emergency-access/{id}",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               ctx.db.transaction([&] {
                 // Only the owner may remove a grant, at any stage, and the check and the delete
                 // share one transaction.
                 auto grant = require_grant(ctx, caller, req.param("id"), Role::owner);
                 delete_grant(ctx, grant.id);
               });
               return http::Response::no_content();
             }));

  router.add(
      "POST", "/api/emergency-access/{id}/request",
      authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
        Grant grant;
        std::string available_at;
        ctx.db.transaction([&] {
          grant = require_grant(ctx, caller, req.param("id"), Role::contact);
          // status here is as reported, so a requested grant past its wait reads approved and
          // falls to the already-requested answer below.
          if (grant.status == "denied") {
            throw http::ApiError(
                409, "The owner denied your earlier request. Ask them to add you again.");
          }
          // mark_requested updates only a row still stored as active, so if two requests race, one
          // of them gets false and a 409.
          if (grant.status != "active" || !mark_requested(ctx, grant, available_at)) {
            throw http::ApiError(409, "You have already requested access to this vault.");
          }
        });
        // The request stands only once the owner has been told: a notice that cannot be written
        // takes the request back rather than let the wait run unnoticed.
        try {
          ctx.outbox.deliver(grant.owner_email, "Emergency access to your Orvelle vault",
                             request_notice(grant, available_at));
        } catch (const std::exception& e) {
          std::cerr << "error: emergency access notice not delivered: " << e.what() << "\n";
          // The notice is sent after the transaction has committed, so the stored request is
          // reverted separately. undo_request matches the available_at this request set, so it
          // only reverts a row still in the state this request left.
          undo_request(ctx, grant.id, available_at);
          throw http::ApiError(503,
                               "The owner couldn't be notified, so your request wasn't sent. "
                               "Try again in a moment.");
        }
        return http::Response::json(
            200, {{"data",
                   {{"id", grant.id}, {"status", "requested"}, {"available_at", available_at}}}});
      }));

  router.add("POST", "/api/emergency-access/{id}/deny",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               ctx.db.transaction([&] {
                 auto grant = require_grant(ctx, caller, req.param("id"), Role::owner);
                 // Denying an already denied grant succeeds again with 204 instead of giving a
                 // 409.
                 if (grant.status == "denied") return;
                 // mark_denied changes only a row stored as requested, which includes one already
                 // reported approved, so the owner can still cut off access after the wait. An
                 // active grant has nothing to deny.
                 if (!mark_denied(ctx, grant.id)) {
                   throw http::ApiError(409, "There's no request for access to deny.");
                 }
               });
               return http::Response::no_content();
             }));

  router.add("GET", "/api/emergency-access/{id}",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               nlohmann::json data;
               ctx.db.transaction([&] {
                 auto grant = require_grant(ctx, caller, req.param("id"), Role::contact);
                 // Refuses a denied grant, an active one, and a request whose wait has not yet
                 // passed.
                 require_approved(grant);
                 data = grant_json(grant);
                 // The wrapped key is added only on this route; grant_json leaves it out of every
                 // other answer.
                 data["wrapped_vault_key"] = grant.wrapped_vault_key;
               });
               return http::Response::json(200, {{"data", data}});
             }));

  router.add("GET", "/api/emergency-access/{id}/items",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               nlohmann::json data;
               ctx.db.transaction([&] {
                 auto grant = require_grant(ctx, caller, req.param("id"), Role::contact);
                 require_approved(grant);
                 // Contacts get only the owner's personal items, read in the same transaction as
                 // the approval check.
                 data = owner_items(ctx, grant.owner_id);
               });
               return http::Response::json(200, {{"data", data}});
             }));
}

}  // namespace orvelle::emergency
