// POST /auth/keypair and GET /users/lookup-public-key.
#include <memory>

#include "crypto/crypto.h"
#include "crypto/rsa_public_key.h"
#include "http/json_body.h"
#include "service/auth/accounts.h"
#include "service/keys/key_pairs.h"
#include "service/keys/routes.h"
#include "service/rate_limiter.h"

namespace orvelle::keys {

namespace {

// Lookups that find nothing, allowed per caller per window. Hits are free: a key rotation looks
// up every member of a collection.
constexpr int kLookupMissesPerWindow = 30;
// Also read into the 429 message, so the wait it advertises follows this value: 15 gives "Wait 15
// minutes and try again."
constexpr std::chrono::minutes kLookupWindow{15};
// A sealed PKCS #8 RSA-2048 key is about 1.7 KB of base64; leave room, refuse the absurd.
constexpr std::size_t kMaxSealedPrivateKey = 16384;

// Used for every miss, because find_public_key answers none both when no account has the address
// and when the account has no key pair.
const char* const kNoKey = "No account with a key pair uses this email address.";

// Does nothing for an absent or non-string field. Otherwise it rejects a value that is empty, is
// longer than kMaxSealedPrivateKey characters, does not decode as base64, or decodes to other than
// exact_bytes when that is nonzero. The length limit counts encoded characters and applies to the
// IV too. A 12-byte IV is 16 base64 characters.
void check_base64_field(http::JsonBody& body, const std::string& key, const std::string& value,
                        const std::string& message, std::size_t exact_bytes = 0) {
  if (!body.raw().contains(key) || !body.raw()[key].is_string()) return;
  std::string bytes;
  if (value.empty() || value.size() > kMaxSealedPrivateKey ||
      !crypto::base64_decode(value, bytes) || (exact_bytes && bytes.size() != exact_bytes)) {
    body.reject(key, message);
  }
}

}  // namespace

void register_routes(http::Router& router, Context& ctx) {
  router.add(
      "POST", "/api/auth/keypair", authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
        http::JsonBody body(req);
        std::string public_key = body.required_string("public_key", "Public key");
        std::string wrapped = body.required_string("wrapped_private_key", "Sealed private key");
        std::string iv = body.required_string("wrapped_private_key_iv", "Private key IV");
        // Uses the same present-as-string guard as check_base64_field; the text must decode from
        // base64 and pass is_rsa2048_spki, or public_key is rejected.
        if (body.raw().contains("public_key") && body.raw()["public_key"].is_string()) {
          std::string der;
          if (!crypto::base64_decode(public_key, der) || !crypto::is_rsa2048_spki(der)) {
            body.reject("public_key",
                        "The public key must be an RSA-2048 key with exponent 65537, as base64 "
                        "SubjectPublicKeyInfo.");
          }
        }
        check_base64_field(body, "wrapped_private_key", wrapped,
                           "The sealed private key must be base64 text.");
        check_base64_field(body, "wrapped_private_key_iv", iv,
                           "The private key IV must be 12 bytes in base64.", 12);
        body.finish();

        // store_key_pair writes only while the account has no public_key, so any second
        // registration, even from the same device, ends here as 409 and leaves the stored pair
        // unchanged.
        switch (store_key_pair(ctx, caller.user_id, public_key, wrapped, iv)) {
          case KeyPairWrite::conflict:
            throw http::ApiError(409, "Your account already has a key pair.");
          case KeyPairWrite::stored:
            break;
        }
        return http::Response::json(200, {{"data", {{"has_keypair", true}}}});
      }));

  // One limiter for the route, held by shared_ptr and captured by value, so it outlives
  // register_routes and its counts carry across requests.
  auto misses = std::make_shared<RateLimiter>(ctx.db, ctx.clock, kLookupWindow);
  router.add("GET", "/api/users/lookup-public-key",
             authed(ctx, [&ctx, misses](http::Request& req, const Caller& caller) {
               // Keyed by account, so each caller has its own allowance of kLookupMissesPerWindow
               // misses per kLookupWindow.
               std::string limit_key = "lookup:" + caller.user_id;
               // Checked before the lookup, so once a caller is blocked, addresses that do have a
               // key pair also get 429.
               if (misses->blocked(limit_key, kLookupMissesPerWindow)) {
                 throw http::ApiError(429, "Too many lookups of unknown addresses. Wait " +
                                               std::to_string(kLookupWindow.count()) +
                                               " minutes and try again.");
               }
               auto it = req.query.find("email");
               // A missing email parameter and an empty one both answer 422, with the error under
               // email.
               if (it == req.query.end() || it->second.empty()) {
                 throw http::ApiError(422, "Email address is required.",
                                      {{"email", {"Email address is required."}}});
               }
               // The address is normalised before it is matched against users.email, as add_member
               // does.
               auto found = find_public_key(ctx, normalize_email(it->second));
               if (!found) {
                 // An unknown address and one without a key pair look the same.
                 misses->record_failure(limit_key);
                 throw http::ApiError::not_found(kNoKey);
               }
               return http::Response::json(
                   200,
                   {{"data", {{"user_id", found->user_id}, {"public_key", found->public_key}}}});
             }));
}

}  // namespace orvelle::keys
