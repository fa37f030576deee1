/*
 * Helpers for the account lifecycle. Addresses are trimmed, lower-cased and shape-checked, and
 * authentication keys are length-checked, before create_account hashes the key into a verifier.
 * create_account then writes the user, its default vault and its referral record in one
 * transaction. Verification links carry a random token, and only its SHA-256 hex digest
 * (token_digest) is kept in the database. user_record shapes the users row as JSON. stand_in_salt
 * derives a per-address salt from a service key that is created on first use. touch_items bumps
 * the per-user items_version counter.
 */
#include "service/auth/accounts.h"

#include <algorithm>
#include <cctype>

#include "crypto/crypto.h"
#include "service/referrals/referrals.h"
#include "service/vaults/vault_records.h"

namespace orvelle {

std::string normalize_email(std::string_view email) {
  while (!email.empty() && std::isspace(static_cast<unsigned char>(email.front())))
    email.remove_prefix(1);
  while (!email.empty() && std::isspace(static_cast<unsigned char>(email.back())))
    email.remove_suffix(1);
  std::string out(email);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool plausible_email(std::string_view email) {
  if (email.size() < 3 || email.size() > 254) return false;
  auto at = email.find('@');
  if (at == std::string_view::npos || at == 0 || at + 1 >= email.size()) return false;
  if (email.find('@', at + 1) != std::string_view::npos) return false;
  for (unsigned char c : email) {
    if (c <= 0x20 || c == 0x7f || c == '<' || c == '>' || c == '"' || c == ',') return false;
  }
  auto domain = email.substr(at + 1);
  auto dot = domain.find('.');
  // The domain needs a dot that neither starts nor ends it, so "x@.com" and "x@mail." both fail.
  // Only the first dot is checked against position 0.
  return dot != std::string_view::npos && dot > 0 && domain.back() != '.';
}

// 32 bytes of base64 take exactly 44 characters: 11 groups of 4, with one '=' of padding. The
// decoded length is still checked, so a 44-character text that decodes to fewer bytes is refused.
bool valid_auth_key(std::string_view text) {
  std::string bytes;
  return text.size() == 44 && crypto::base64_decode(text, bytes) && bytes.size() == 32;
}

std::string token_digest(std::string_view token) { return crypto::to_hex(crypto::sha256(token)); }

std::string create_account(Context& ctx, const NewAccount& a) {
  std::string email = normalize_email(a.email);
  nlohmann::ordered_json errors = nlohmann::ordered_json::object();
  // Every failing field is collected before anything is thrown, so one 422 can name them all.
  if (!plausible_email(email)) errors["email"] = {"Enter a valid email address."};
  if (a.salt.empty() || a.salt.size() > 256)
    errors["salt"] = {"The salt must be 1 to 256 characters of text."};
  // The iteration count is accepted only from the configured minimum up to 100,000,000 inclusive.
  if (a.kdf_iterations < ctx.config.min_kdf_iterations || a.kdf_iterations > 100000000) {
    errors["kdf_iterations"] = {"The iteration count must be at least " +
                                std::to_string(ctx.config.min_kdf_iterations) + "."};
  }
  if (!valid_auth_key(a.auth_key_hash)) {
    errors["auth_key_hash"] = {"The authentication key must be 44 characters of base64."};
  }
  if (!errors.empty()) {
    // ordered_json keeps insertion order, so the headline message is the first field that failed.
    // If both the email and the salt are bad, the message is "Enter a valid email address.".
    throw http::ApiError(422, errors.begin().value().front().get<std::string>(), errors);
  }

  // Hash before taking the database lock: Argon2id is deliberately slow.
  std::string verifier = crypto::hash_secret(a.auth_key_hash, ctx.config.hash_cost);
  // The id and the timestamp are fixed before the transaction, so the user row, the default vault
  // and the referral record all share the same values.
  std::string user_id = crypto::random_uuid();
  std::string now = ctx.now();
  try {
    // The user insert, create_default_vault and record_sign_up commit or roll back together, so a
    // failure in a later step leaves no half-made account.
    ctx.db.transaction([&] {
      ctx.db.execute(
          "INSERT INTO users (id, email, email_verified, salt, kdf_iterations, verifier, "
          "created_at) "
          "VALUES (?, ?, ?, ?, ?, ?, ?)",
          {user_id, email, std::int64_t{a.verified ? 1 : 0}, a.salt, a.kdf_iterations, verifier,
           now});
      create_default_vault(ctx, user_id, now);
      referrals::record_sign_up(ctx, user_id, email, a.referral_code);
    });
  } catch (const storage::ConstraintError&) {
    // Any ConstraintError raised inside the transaction is answered as a taken address, whichever
    // of the three steps raised it.
    throw http::ApiError(422, "An account with this email address already exists.",
                         {{"email", {"An account with this email address already exists."}}});
  }
  return user_id;
}

// If the user no longer exists, nothing is sent and no token is stored.
void send_verification(Context& ctx, const std::string& user_id) {
  auto row = ctx.db.query_one("SELECT email FROM users WHERE id = ?", {user_id});
  if (!row) return;
  // The raw token travels only in the mailed link; the table stores token_digest of it, so the
  // link can be matched later by hashing the presented token again.
  std::string token = crypto::random_token();
  ctx.db.execute(
      "INSERT INTO verification_tokens (token_hash, user_id, created_at) VALUES (?, ?, ?)",
      {token_digest(token), user_id, ctx.now()});
  ctx.outbox.deliver(row->text(0), "Verify your Orvelle email address",
                     "Open this link to verify your email address:\n" + ctx.config.public_url +
                         "/verify?token=" + token);
}

bool verify_email_token(Context& ctx, const std::string& token) {
  // Tokens of any length other than 64 are rejected before any database work.
  if (token.size() != 64) return false;
  bool verified = false;
  // The lookup of an unused token and the setting of used_at happen in one transaction, so a token
  // verifies its account only once. When the token is unknown, the lambda returns and verified
  // stays false.
  ctx.db.transaction([&] {
    auto row = ctx.db.query_one(
        "SELECT user_id FROM verification_tokens WHERE token_hash = ? AND used_at IS NULL",
        {token_digest(token)});
    if (!row) return;
    ctx.db.execute("UPDATE verification_tokens SET used_at = ? WHERE token_hash = ?",
                   {ctx.now(), token_digest(token)});
    ctx.db.execute("UPDATE users SET email_verified = 1 WHERE id = ?", {row->text(0)});
    verified = true;
  });
  return verified;
}

nlohmann::json user_record(Context& ctx, const std::string& user_id) {
  auto row = ctx.db.query_one(
      "SELECT id, email, email_verified, salt, kdf_iterations, recovery_verifier, public_key, "
      "wrapped_private_key, wrapped_private_key_iv, travel_mode_enabled, created_at "
      "FROM users WHERE id = ?",
      {user_id});
  // A session whose user row is gone is answered as unauthorized rather than not found.
  if (!row) throw http::ApiError::unauthorized();
  // The recovery key and public key columns are reported only as present or absent. The wrapped
  // private key fields come back as empty strings when NULL.
  return {
      {"id", row->text(0)},
      {"email", row->text(1)},
      {"email_verified", row->boolean(2)},
      {"salt", row->text(3)},
      {"kdf_iterations", row->integer(4)},
      {"has_recovery_key", !row->is_null(5)},
      {"has_keypair", !row->is_null(6)},
      {"wrapped_private_key", row->optional_text(7).value_or("")},
      {"wrapped_private_key_iv", row->optional_text(8).value_or("")},
      {"travel_mode_enabled", row->boolean(9)},
      {"created_at", row->text(10)},
  };
}

std::string stand_in_salt(Context& ctx, const std::string& email) {
  const char* const select = "SELECT value FROM service_secrets WHERE name = 'salt_key'";
  auto row = ctx.db.query_one(select);
  // When several instances race, each inserts with ON CONFLICT DO NOTHING and then re-reads the
  // row, so all of them use whichever key was written first.
  if (!row) {
    // Two instances may get here at once: the first key written is the one both use.
    ctx.db.execute(
        "INSERT INTO service_secrets (name, value) VALUES ('salt_key', ?) "
        "ON CONFLICT (name) DO NOTHING",
        {crypto::random_key_b64()});
    row = ctx.db.query_one(select);
  }
  // Reached only if the row is still missing after the insert and re-read.
  if (!row) throw storage::StorageError("service_secrets lost its salt key");
  // The HMAC-SHA256 of the normalized address under the stored key is base64-encoded, so the same
  // address always gets the same salt while the key row exists.
  return crypto::base64_encode(crypto::hmac_sha256(row->text(0), email));
}

void touch_items(Context& ctx, const std::string& user_id) {
  // Increments in place, so concurrent changes each add one.
  ctx.db.execute("UPDATE users SET items_version = items_version + 1 WHERE id = ?", {user_id});
}

}  // namespace orvelle
