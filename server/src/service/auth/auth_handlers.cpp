// Registration, key-derivation parameters, sign-in, the user record, sign-out and e-mail
// verification.
#include <mutex>

#include "crypto/crypto.h"
#include "http/json_body.h"
#include "service/auth/accounts.h"
#include "service/auth/routes.h"
#include "service/sessions/session_records.h"

namespace orvelle {

namespace {

// One message for both an unknown address and a wrong key, so the answer does not reveal which of
// the two was wrong.
const char* const kBadLogin = "Incorrect email or master password.";

// Unknown addresses still pay for one Argon2id check, so the answer time does not tell them apart.
const std::string& decoy_verifier(const Context& ctx) {
  // The verifier is hashed once per process on first use, with call_once guarding concurrent first
  // logins. Later calls reuse the same string.
  static std::once_flag once;
  static std::string verifier;
  std::call_once(once, [&] {
    verifier = crypto::hash_secret(crypto::random_key_b64(), ctx.config.hash_cost);
  });
  return verifier;
}

// The wait is read from the failed-login tracker's window, expressed in minutes.
std::string too_many_attempts(const Context& ctx) {
  return "Too many failed sign-in attempts. Wait " +
         std::to_string(ctx.failed_logins.window().count()) + " minutes and try again.";
}

}  // namespace

void register_auth_routes(http::Router& router, Context& ctx) {
  router.add("POST", "/api/auth/register", [&ctx](http::Request& req) {
    http::JsonBody body(req);
    NewAccount account;
    account.email = body.required_string("email", "Email address");
    account.salt = body.required_string("salt", "Salt");
    // A missing or non-integer count becomes 0 here, which create_account then tests against the
    // configured minimum.
    account.kdf_iterations = body.required_integer("kdf_iterations", "Iteration count").value_or(0);
    account.auth_key_hash = body.required_string("auth_key_hash", "Authentication key");
    account.referral_code = body.optional_string("ref", "Referral code");
    body.finish();
    // The account is committed before the mail is queued, so a failure in send_verification does
    // not undo the account.
    std::string id = create_account(ctx, account);
    send_verification(ctx, id);
    return http::Response::json(
        201, {{"data", {{"id", id}, {"email", normalize_email(account.email)}}}});
  });

  router.add("POST", "/api/auth/kdf-params", [&ctx](http::Request& req) {
    http::JsonBody body(req);
    std::string email = normalize_email(body.required_string("email", "Email address"));
    body.finish();
    // Addresses are stored normalized, so this equality lookup matches any casing the client sent.
    auto row = ctx.db.query_one("SELECT salt, kdf_iterations FROM users WHERE email = ?", {email});
    if (row) {
      return http::Response::json(200,
                                  {{"salt", row->text(0)}, {"kdf_iterations", row->integer(1)}});
    }
    // An address without an account still gets a stable salt and the default iteration count,
    // shaped like a real answer.
    return http::Response::json(200, {{"salt", stand_in_salt(ctx, email)},
                                      {"kdf_iterations", ctx.config.default_kdf_iterations}});
  });

  router.add("POST", "/api/auth/login", [&ctx](http::Request& req) {
    http::JsonBody body(req);
    std::string email = normalize_email(body.required_string("email", "Email address"));
    std::string key = body.required_string("auth_key_hash", "Authentication key");
    body.finish();

    std::string email_key = "email:" + email;
    std::string client_key = "client:" + req.client_address;
    // The limit applies to the address and to the client address separately; either one being over
    // its configured limit refuses the attempt before any hash check.
    if (ctx.failed_logins.blocked(email_key, ctx.config.failed_logins_per_email) ||
        ctx.failed_logins.blocked(client_key, ctx.config.failed_logins_per_client)) {
      throw http::ApiError(429, too_many_attempts(ctx));
    }
    auto row = ctx.db.query_one("SELECT id, verifier FROM users WHERE email = ?", {email});
    // When no user matches, the comma expression still runs one verify_secret against the decoy
    // verifier, discards its result and yields false.
    bool ok = row ? crypto::verify_secret(row->text(1), key)
                  : (crypto::verify_secret(decoy_verifier(ctx), key), false);
    if (!ok) {
      // A failure counts against both the address and the client address.
      ctx.failed_logins.record_failure(email_key);
      ctx.failed_logins.record_failure(client_key);
      throw http::ApiError(401, kBadLogin);
    }
    // Success clears only the address counter; the client-address count keeps running.
    ctx.failed_logins.clear(email_key);
    std::string user_id = row->text(0);
    // start_session takes the request along with the user, and its token is returned with the user
    // record.
    std::string token = start_session(ctx, user_id, req);
    return http::Response::json(200, {{"token", token}, {"user", user_record(ctx, user_id)}});
  });

  router.add("GET", "/api/auth/me", authed(ctx, [&ctx](http::Request&, const Caller& caller) {
               return http::Response::json(200, user_record(ctx, caller.user_id));
             }));

  router.add("POST", "/api/auth/logout", authed(ctx, [&ctx](http::Request&, const Caller& caller) {
               // Only the session whose token made this request is ended.
               end_session(ctx, caller.session_id);
               return http::Response::no_content();
             }));

  router.add("POST", "/api/auth/resend-verification",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               http::JsonBody body(req);
               // The body is read and finished with no fields, so a body carrying anything is
               // refused.
               body.finish();
               auto row = ctx.db.query_one("SELECT email_verified FROM users WHERE id = ?",
                                           {caller.user_id});
               // If the user row is missing, the code falls through to send_verification, which
               // then returns without sending.
               if (row && row->boolean(0)) {
                 return http::Response::json(
                     200, {{"message", "Your email address is already verified."}});
               }
               send_verification(ctx, caller.user_id);
               return http::Response::json(200, {{"message", "Verification email sent."}});
             }));
}

}  // namespace orvelle
