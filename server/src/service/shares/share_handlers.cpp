// POST /vault/items/{itemId}/share and DELETE /share/{uuid} for the signed-in owner;
// GET /share/{uuid} and POST /share/{uuid}/open for anyone holding the link.
#include <memory>

#include "crypto/crypto.h"
#include "http/json_body.h"
#include "service/rate_limiter.h"
#include "service/shares/routes.h"
#include "service/shares/share_links.h"

namespace orvelle::shares {

namespace {

// The number of wrong PIN tries handed to record_wrong_pin for each link.
constexpr int kPinTries = 5;
// PIN limits are in characters as counted by utf8_chars, not bytes.
constexpr std::size_t kPinMinChars = 4;
constexpr std::size_t kPinMaxChars = 128;
// Failed opens (dead or unknown links, wrong or missing PINs) allowed per client address.
constexpr int kFailedOpensPerWindow = 30;
// With 30 failures per 15-minute window, one client address is blocked after 30 failed opens
// within the window.
constexpr std::chrono::minutes kOpenWindow{15};
// 24 × 365 = 8760 hours, so a leap day is not counted.
constexpr std::chrono::hours kLongestLife{24 * 365};

const char* const kDeadLink = "This link has expired, was already viewed or was revoked.";
const char* const kUnknownLink = "This share link doesn't exist.";

// Counts bytes that are not UTF-8 continuation bytes (10xxxxxx). "café" is 5 bytes and counts 4.
// The input is not validated as UTF-8.
std::size_t utf8_chars(const std::string& text) {
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

nlohmann::json null_or(const std::optional<std::string>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

NewShareLink read_new_link(http::JsonBody& body, Context& ctx, const std::string& item_id) {
  NewShareLink link;
  link.item_id = item_id;
  link.ciphertext = body.required_string("ciphertext", "Encrypted item");
  link.iv = body.required_string("iv", "IV");
  // A missing one_time means false.
  link.one_time = body.required_bool("one_time", "One-time").value_or(false);
  auto pin = body.optional_string("pin", "PIN");
  auto expires = body.optional_string("expires_at", "Expiry");

  std::string bytes;
  // Contents are checked only when the field is present and text, so a missing or wrongly typed
  // field is not reported twice. An empty ciphertext is refused.
  if (body.has("ciphertext") && body.raw()["ciphertext"].is_string() &&
      (link.ciphertext.empty() || !crypto::base64_decode(link.ciphertext, bytes))) {
    body.reject("ciphertext", "The encrypted item must be base64 text.");
  }
  if (body.has("iv") && body.raw()["iv"].is_string() &&
      (!crypto::base64_decode(link.iv, bytes) || bytes.size() != 12)) {
    body.reject("iv", "The IV must be 12 bytes in base64.");
  }
  if (pin && (utf8_chars(*pin) < kPinMinChars || utf8_chars(*pin) > kPinMaxChars)) {
    body.reject("pin", "PIN must be 4 to 128 characters.");
  }
  if (expires) {
    // The expiry must parse, be strictly in the future, and be no more than 8760 hours ahead. It
    // is then stored in format_timestamp's form.
    auto when = parse_timestamp(*expires);
    auto now = ctx.clock.now();
    if (!when) {
      body.reject("expires_at",
                  "The expiry must be a UTC timestamp like 2026-01-05T15:07:00.000Z.");
    } else if (*when <= now) {
      body.reject("expires_at", "The expiry must be in the future.");
    } else if (*when > now + kLongestLife) {
      body.reject("expires_at", "A link can last at most one year.");
    } else {
      link.expires_at = format_timestamp(*when);
    }
  }
  body.finish();
  // Only the Argon2id hash of the PIN is kept.
  if (pin) link.pin_verifier = crypto::hash_secret(*pin, ctx.config.hash_cost);
  return link;
}

}  // namespace

void register_routes(http::Router& router, Context& ctx) {
  router.add("POST", "/api/vault/items/{id}/share",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               http::JsonBody body(req);
               auto link =
                   create_link(ctx, caller.user_id, read_new_link(body, ctx, req.param("id")));
               if (!link) throw http::ApiError::not_found("This item doesn't exist.");
               return http::Response::json(201, {{"data",
                                                  {{"uuid", link->id},
                                                   {"expires_at", null_or(link->expires_at)},
                                                   {"one_time", link->one_time},
                                                   {"has_pin", link->pin_verifier.has_value()},
                                                   {"created_at", link->created_at}}}});
             }));

  router.add("DELETE", "/api/share/{uuid}",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               if (!revoke_link(ctx, caller.user_id, req.param("uuid"))) {
                 throw http::ApiError::not_found(kUnknownLink);
               }
               return http::Response::no_content();
             }));

  // The limiter lives in a shared_ptr because both lambdas below are copied into route handlers
  // that outlive this function, and they must count against one shared limiter.
  auto failed_opens = std::make_shared<RateLimiter>(ctx.db, ctx.clock, kOpenWindow);
  // Runs before any lookup, keyed by the client address with an "open:" prefix, so even a blocked
  // client's requests reach no link.
  auto limit = [failed_opens](const http::Request& req) {
    if (failed_opens->blocked("open:" + req.client_address, kFailedOpensPerWindow)) {
      throw http::ApiError(429, "Too many attempts to open share links. Wait " +
                                    std::to_string(kOpenWindow.count()) +
                                    " minutes and try again.");
    }
  };
  // Records one failure and hands back the error for the caller to throw. Successful opens record
  // nothing.
  auto fail = [failed_opens](const http::Request& req, http::ApiError error) -> http::ApiError {
    failed_opens->record_failure("open:" + req.client_address);
    return error;
  };

  // What the viewer page needs before asking for anything. Reading it never uses up a view, so
  // link previews (a chat app fetching the page) leave one-time links alone.
  router.add("GET", "/api/share/{uuid}", [&ctx, limit, fail](http::Request& req) {
    limit(req);
    auto link = find_link(ctx, req.param("uuid"));
    if (!link || !link->live) throw fail(req, http::ApiError::not_found(kDeadLink));
    return http::Response::json(200, {{"has_pin", link->pin_verifier.has_value()},
                                      {"one_time", link->one_time},
                                      {"expires_at", null_or(link->expires_at)}});
  });

  router.add("POST", "/api/share/{uuid}/open", [&ctx, limit, fail](http::Request& req) {
    limit(req);
    http::JsonBody body(req);
    auto pin = body.optional_string("pin", "PIN");
    // Only a rough byte cap applies here: 4 × 128 = 512, the most bytes 128 UTF-8 characters can
    // take. It bounds what verify_secret is given.
    if (pin && pin->size() > 4 * kPinMaxChars)
      body.reject("pin", "PIN must be 4 to 128 characters.");
    body.finish();

    std::string id = req.param("uuid");
    auto link = find_link(ctx, id);
    if (!link || !link->live) throw fail(req, http::ApiError::not_found(kDeadLink));
    if (link->pin_verifier) {
      // An empty PIN counts as missing and is recorded as a failed open.
      if (!pin || pin->empty()) {
        throw fail(req, http::ApiError(403, "Enter the PIN for this link.",
                                       {{"pin", {"Enter the PIN for this link."}}}));
      }
      if (!crypto::verify_secret(*link->pin_verifier, *pin)) {
        // record_wrong_pin answers the tries left. With 5 tries, a third wrong PIN leaves 2 and
        // the message "Wrong PIN. 2 tries left." At 0 the link is reported locked.
        int left = record_wrong_pin(ctx, id, kPinTries);
        std::string message = left == 0   ? "Wrong PIN. This link is now locked."
                              : left == 1 ? "Wrong PIN. 1 try left."
                                          : "Wrong PIN. " + std::to_string(left) + " tries left.";
        throw fail(req, http::ApiError(403, message, {{"pin", {message}}}));
      }
    }
    // A one-time link is taken by one conditional update that also wipes the stored copy, so
    // of two concurrent opens exactly one gets the item.
    if (link->one_time && !consume_link(ctx, id)) {
      throw fail(req, http::ApiError::not_found(kDeadLink));
    }
    // The item is answered from the record read before consumption.
    return http::Response::json(200, {{"ciphertext", *link->ciphertext}, {"iv", *link->iv}});
  });
}

}  // namespace orvelle::shares
