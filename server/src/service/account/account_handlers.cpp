// Account controls: master password change, recovery key, travel mode, preferences and the
// account deletion request.
#include <chrono>
#include <optional>

#include "crypto/crypto.h"
#include "http/json_body.h"
#include "service/account/routes.h"
#include "service/auth/accounts.h"
#include "service/items/item_records.h"
#include "service/items/item_revisions.h"
#include "service/sessions/session_records.h"
#include "util/time_format.h"

namespace orvelle {

namespace {

// Sent with the current vault_revision when the client's snapshot no longer matches.
const char* const kVaultChangedDuringChange =
    "Your vault changed while the password was being changed. Nothing was changed; try again.";

// How recently the session must have started for the recovery key to be replaced.
constexpr std::chrono::minutes kRecoveryKeySessionAge{15};

// is_bool chooses how PUT validates the value (true/false or a whole number); fallback is the
// value used while nothing is stored.
struct Preference {
  const char* key;
  bool is_bool;
  nlohmann::json fallback;
};

// Defaults a new account starts with; stored values override them field by field.
const std::vector<Preference>& preference_table() {
  // Built once on first use. Only the keys listed here are ever read back or accepted in an
  // update.
  static const std::vector<Preference> table = {
      {"security_check_compromised_websites", true, true},
      {"security_check_vulnerable_passwords", true, true},
      {"security_check_2fa", true, true},
      {"security_check_passkeys", true, true},
      {"general_markdown_notes", true, false},
      {"notifications_otp_clipboard_copied", true, true},
      {"privacy_usage_data_opt_in", true, false},
      {"advanced_debug_tools", true, false},
      {"general_file_download_threshold_mb", false, 50},
  };
  return table;
}

nlohmann::json load_preferences(Context& ctx, const std::string& user_id) {
  // Starts from every default, then overlays stored values key by key, without checking their
  // types. Stored keys not in the table are dropped from the answer.
  nlohmann::json prefs = nlohmann::json::object();
  for (const auto& p : preference_table()) prefs[p.key] = p.fallback;
  if (auto row =
          ctx.db.query_one("SELECT settings FROM preferences WHERE user_id = ?", {user_id})) {
    // With exceptions off, unparsable text yields a discarded value that is not an object, so the
    // defaults stand.
    auto stored = nlohmann::json::parse(row->text(0), nullptr, false);
    if (stored.is_object()) {
      for (const auto& p : preference_table()) {
        if (stored.contains(p.key)) prefs[p.key] = stored[p.key];
      }
    }
  }
  return prefs;
}

std::string sealed_field(http::JsonBody& body, const std::string& key, const std::string& label,
                         std::size_t exact_bytes) {
  // Returns the base64 text as sent, not the decoded bytes. exact_bytes 0 allows any length; 12
  // bytes corresponds to 16 base64 characters.
  std::string value = body.required_string(key, label);
  std::string bytes;
  // The check runs only when the member is present and a string, leaving other cases to
  // required_string.
  if (body.has(key) && body.raw()[key].is_string() &&
      (value.empty() || !crypto::base64_decode(value, bytes) ||
       (exact_bytes && bytes.size() != exact_bytes))) {
    body.reject(key, label + " must be base64 text" +
                         (exact_bytes ? " of " + std::to_string(exact_bytes) + " bytes." : "."));
  }
  return value;
}

nlohmann::json deletion_json(const storage::Row& row) {
  // Column order must match the SELECTs below: id, reason, status, created_at, updated_at; a NULL
  // reason becomes JSON null.
  return {{"id", row.text(0)},
          {"reason",
           row.optional_text(1) ? nlohmann::json(*row.optional_text(1)) : nlohmann::json(nullptr)},
          {"status", row.text(2)},
          {"created_at", row.text(3)},
          {"updated_at", row.text(4)}};
}

}  // namespace

// Each handler captures ctx by reference, so ctx must outlive the router.
void register_account_routes(http::Router& router, Context& ctx) {
  router.add(
      "POST", "/api/auth/change-password",
      authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
        http::JsonBody body(req);
        std::string current =
            body.required_string("current_auth_key_hash", "Current authentication key");
        std::string next = body.required_string("new_auth_key_hash", "New authentication key");
        std::string salt = body.required_string("new_salt", "New salt");
        auto iterations = body.required_integer("new_kdf_iterations", "Iteration count");
        // As in sealed_field, an absent or non-string member is left to required_string;
        // valid_auth_key decides the format.
        if (body.raw().contains("new_auth_key_hash") &&
            body.raw()["new_auth_key_hash"].is_string() && !valid_auth_key(next)) {
          body.reject("new_auth_key_hash",
                      "The new authentication key must be 44 characters of base64.");
        }
        if (body.raw().contains("new_salt") && body.raw()["new_salt"].is_string() &&
            (salt.empty() || salt.size() > 256)) {
          body.reject("new_salt", "The new salt must be 1 to 256 characters of text.");
        }
        // Values from config.min_kdf_iterations up to 100,000,000 are accepted, although the
        // message names only the lower bound.
        if (iterations &&
            (*iterations < ctx.config.min_kdf_iterations || *iterations > 100000000)) {
          body.reject("new_kdf_iterations", "The iteration count must be at least " +
                                                std::to_string(ctx.config.min_kdf_iterations) +
                                                ".");
        }
        // The private key of the key pair is sealed under the encryption key too: it is
        // replaced in the same write, or it would be left under a key nobody holds.
        std::optional<std::string> private_key, private_key_iv;
        // Sending either field makes both required, and the IV must decode to exactly 12 bytes.
        if (body.has("new_wrapped_private_key") || body.has("new_wrapped_private_key_iv")) {
          private_key = sealed_field(body, "new_wrapped_private_key", "Sealed private key", 0);
          private_key_iv =
              sealed_field(body, "new_wrapped_private_key_iv", "Sealed private key IV", 12);
        }
        // The vault revision of the items the client re-sealed: when any of them changed since,
        // the change would leave that change sealed under the old key, so it is refused.
        auto snapshot = body.optional_integer("vault_revision", "Vault revision");
        body.finish();

        auto row =
            ctx.db.query_one("SELECT verifier, travel_mode_enabled, email FROM users WHERE id = ?",
                             {caller.user_id});
        // An account row that no longer exists is answered as an ended session.
        if (!row) throw http::ApiError::unauthorized();
        std::string limit_key = "email:" + row->text(2);
        // Wrong current passwords are counted under "email:" plus the account's address. Once that
        // key is blocked, the attempt is refused before the password is compared at all.
        if (ctx.failed_logins.blocked(limit_key, ctx.config.failed_logins_per_email)) {
          throw http::ApiError(429, "Too many failed attempts. Wait " +
                                        std::to_string(ctx.failed_logins.window().count()) +
                                        " minutes and try again.");
        }
        if (!crypto::verify_secret(row->text(0), current)) {
          // Only a wrong password counts against the limit; a correct one records nothing.
          ctx.failed_logins.record_failure(limit_key);
          throw http::ApiError(403, "Your current master password is incorrect.");
        }
        // While travel mode hides the items, the client could not re-encrypt them and they
        // would be left sealed under a key the new password no longer yields.
        if (row->boolean(1)) {
          throw http::ApiError(409, "Turn off travel mode before changing your master password.");
        }
        // Hashing at hash_cost happens before the transaction, so that work is not done while the
        // account row is held.
        std::string verifier = crypto::hash_secret(next, ctx.config.hash_cost);
        ctx.db.transaction([&] {
          // Takes the account row first, as every item write does (begin_account_write): a
          // write that got there before lands before this check; one that comes after finds
          // its session ended.
          ctx.db.execute("UPDATE users SET vault_revision = vault_revision WHERE id = ?",
                         {caller.user_id});
          // For example, a client that re-sealed at revision 41 while another write raised it to
          // 42 gets a 409 carrying vault_revision 42.
          auto now_at = vault_revision(ctx, caller.user_id);
          if (snapshot && *snapshot != now_at) {
            throw http::ApiError(409, kVaultChangedDuringChange).with("vault_revision", now_at);
          }
          auto pair =
              ctx.db.query_one("SELECT public_key FROM users WHERE id = ?", {caller.user_id});
          // A non-null public_key marks an account with a key pair.
          bool has_pair = pair && !pair->is_null(0);
          // An account without a key pair ignores any sealed private key that was sent.
          if (has_pair && !private_key) {
            throw http::ApiError(422,
                                 "Send your private key sealed under the new password with the "
                                 "change; without it your key pair would stop opening.");
          }
          if (has_pair) {
            // private_key_iv is always filled together with private_key in the branch above, so
            // both can be dereferenced here.
            ctx.db.execute(
                "UPDATE users SET wrapped_private_key = ?, wrapped_private_key_iv = ? WHERE id = ?",
                {*private_key, *private_key_iv, caller.user_id});
          }
          // The recovery key's copy of the encryption key is sealed under the old key and
          // its hash was derived with the old salt: it can no longer work, so it is dropped
          // and the account shows no recovery key until a new one is made.
          ctx.db.execute(
              "UPDATE users SET verifier = ?, salt = ?, kdf_iterations = ?, recovery_verifier = "
              "NULL, "
              "recovery_wrapped_key = NULL, recovery_wrapped_key_iv = NULL WHERE id = ?",
              {verifier, salt, *iterations, caller.user_id});
          // Other devices would keep writing items under the old key: end their sessions.
          end_other_sessions(ctx, caller.user_id, caller.session_id);
        });
        // The answer is read after the transaction, so it shows the new salt and iteration count.
        return http::Response::json(200, {{"user", user_record(ctx, caller.user_id)}});
      }));

  router.add(
      "POST", "/api/auth/recovery/regenerate",
      authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
        http::JsonBody body(req);
        // The recovery key hash must also be 44 characters of base64, checked with valid_auth_key
        // below.
        std::string hash = body.required_string("new_recovery_key_hash", "Recovery key hash");
        std::string wrapped = sealed_field(body, "new_recovery_wrapped_key", "Wrapped key", 0);
        std::string wrapped_iv =
            sealed_field(body, "new_recovery_wrapped_key_iv", "Wrapped key IV", 12);
        if (body.raw().contains("new_recovery_key_hash") &&
            body.raw()["new_recovery_key_hash"].is_string() && !valid_auth_key(hash)) {
          body.reject("new_recovery_key_hash",
                      "The recovery key hash must be 44 characters of base64.");
        }
        body.finish();
        // The recovery key opens the whole vault: only a session that has just proven the
        // master password may replace it.
        auto session = find_session(ctx, caller.session_id);
        // A missing session or an unparsable timestamp counts as too old.
        auto started = session ? parse_timestamp(session->created_at) : std::nullopt;
        // A session started 16 minutes ago is refused; one started 14 minutes ago passes.
        if (!started || *started < ctx.clock.now() - kRecoveryKeySessionAge) {
          throw http::ApiError(403, "Unlock again to change your recovery key.");
        }
        // What is stored is a hash of the client's recovery key hash, not the value that was sent.
        std::string verifier = crypto::hash_secret(hash, ctx.config.hash_cost);
        ctx.db.execute(
            "UPDATE users SET recovery_verifier = ?, recovery_wrapped_key = ?, "
            "recovery_wrapped_key_iv = ? "
            "WHERE id = ?",
            {verifier, wrapped, wrapped_iv, caller.user_id});
        return http::Response::json(200, {{"message", "Recovery key saved."}});
      }));

  router.add("POST", "/api/auth/travel-mode",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               http::JsonBody body(req);
               auto enabled = body.required_bool("enabled", "Travel mode");
               body.finish();
               set_travel_mode(ctx, caller.user_id, *enabled);
               return http::Response::json(200, {{"travel_mode_enabled", *enabled}});
             }));

  // Always returns every preference in the table, with defaults filled in for anything not stored.
  router.add("GET", "/api/preferences", authed(ctx, [&ctx](http::Request&, const Caller& caller) {
               return http::Response::json(200, {{"data", load_preferences(ctx, caller.user_id)}});
             }));

  router.add(
      "PUT", "/api/preferences", authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
        http::JsonBody body(req);
        nlohmann::json changes = nlohmann::json::object();
        // Only the table's keys are examined; keys the body omits keep their current value because
        // they never enter `changes`.
        for (const auto& p : preference_table()) {
          if (!body.has(p.key)) {
            body.accept(p.key);
            continue;
          }
          if (p.is_bool) {
            // An explicit null is refused rather than taken as a reset to the default.
            if (auto v = body.optional_bool(p.key, "This setting"))
              changes[p.key] = *v;
            else if (body.raw()[p.key].is_null())
              body.reject(p.key, "This setting must be true or false.");
          } else {
            auto v = body.optional_integer(p.key, "The download threshold");
            // 1 to 1,000,000 megabytes is accepted; for example 0 or 1,000,001 is rejected.
            if (v && (*v < 1 || *v > 1000000)) {
              body.reject(
                  p.key, "The download threshold must be a whole number of megabytes, at least 1.");
            } else if (v) {
              changes[p.key] = *v;
            } else if (body.raw()[p.key].is_null()) {
              body.reject(
                  p.key, "The download threshold must be a whole number of megabytes, at least 1.");
            }
          }
        }
        body.finish();
        // Reading, merging and writing happen in one transaction. update() replaces top-level keys
        // only, and the full merged set, defaults included, is what gets stored.
        ctx.db.transaction([&] {
          nlohmann::json prefs = load_preferences(ctx, caller.user_id);
          prefs.update(changes);
          std::string text = prefs.dump();
          // execute returns the number of rows changed; 0 means the account has no preferences row
          // yet, so one is inserted.
          if (ctx.db.execute("UPDATE preferences SET settings = ? WHERE user_id = ?",
                             {text, caller.user_id}) == 0) {
            ctx.db.execute("INSERT INTO preferences (user_id, settings) VALUES (?, ?)",
                           {caller.user_id, text});
          }
        });
        // Read again after the write so the answer reflects what is stored.
        return http::Response::json(200, {{"data", load_preferences(ctx, caller.user_id)}});
      }));

  router.add("GET", "/api/account/deletion-request",
             authed(ctx, [&ctx](http::Request&, const Caller& caller) {
               // Only a pending request is shown; cancelled ones answer data: null.
               auto row = ctx.db.query_one(
                   "SELECT id, reason, status, created_at, updated_at FROM deletion_requests "
                   "WHERE user_id = ? AND status = 'pending'",
                   {caller.user_id});
               return http::Response::json(
                   200, {{"data", row ? deletion_json(*row) : nlohmann::json(nullptr)}});
             }));

  router.add(
      "POST", "/api/account/deletion-request",
      authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
        http::JsonBody body(req);
        auto reason = body.optional_string("reason", "Reason");
        // size() counts bytes, so more than 2000 bytes of UTF-8 is rejected.
        if (reason && reason->size() > 2000)
          body.reject("reason", "Keep the reason under 2000 characters.");
        body.finish();
        // The id and timestamp are made before the transaction, and the same now is used for both
        // created_at and updated_at.
        std::string id = crypto::random_uuid();
        std::string now = ctx.now();
        ctx.db.transaction([&] {
          // Checked inside the transaction, so an account has at most one pending request at a
          // time.
          if (ctx.db.query_one(
                  "SELECT id FROM deletion_requests WHERE user_id = ? AND status = 'pending'",
                  {caller.user_id})) {
            throw http::ApiError(409, "You already have a pending deletion request.");
          }
          storage::Value stored_reason = nullptr;
          // An empty reason is stored as NULL and reads back as null.
          if (reason && !reason->empty()) stored_reason = *reason;
          ctx.db.execute(
              "INSERT INTO deletion_requests (id, user_id, reason, status, created_at, updated_at) "
              "VALUES (?, ?, ?, 'pending', ?, ?)",
              {id, caller.user_id, stored_reason, now, now});
        });
        // The row was just inserted under this id, so it is found and can be dereferenced below.
        auto row = ctx.db.query_one(
            "SELECT id, reason, status, created_at, updated_at FROM deletion_requests WHERE id = ?",
            {id});
        return http::Response::json(201, {{"data", deletion_json(*row)}});
      }));

  router.add("DELETE", "/api/account/deletion-request",
             authed(ctx, [&ctx](http::Request&, const Caller& caller) {
               // Cancelling keeps the row and marks it cancelled; the returned count tells whether
               // a pending request existed.
               auto changed = ctx.db.execute(
                   "UPDATE deletion_requests SET status = 'cancelled', updated_at = ? "
                   "WHERE user_id = ? AND status = 'pending'",
                   {ctx.now(), caller.user_id});
               if (changed == 0)
                 throw http::ApiError::not_found("There is no pending deletion request to cancel.");
               return http::Response::no_content();
             }));
}

}  // namespace orvelle
