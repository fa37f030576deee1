// Accounts: creation (shared by the registration endpoint and the command line), the user
// record, verification mail and the login sessions that tokens stand for.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "http/request.h"
#include "service/context.h"

namespace orvelle {

// E-mail addresses are stored lower-cased and matched case-insensitively.
std::string normalize_email(std::string_view email);
bool plausible_email(std::string_view email);
// An authentication key as the client sends it: 44 characters of base64 for 32 bytes.
bool valid_auth_key(std::string_view text);

struct NewAccount {
  std::string email;
  std::string salt;
  std::int64_t kdf_iterations = 0;
  std::string auth_key_hash;
  bool verified = false;
  // The referral code of the link the person signed up through, if any.
  std::optional<std::string> referral_code;
};

// Validates and stores the account with its default vault; in the same transaction records its
// referrer and accepts the invitations to its address. Throws ApiError (422) naming the field at
// fault, for instance when the address is taken.
std::string create_account(Context& ctx, const NewAccount& account);
// Writes a fresh verification link for the account to the outbox.
void send_verification(Context& ctx, const std::string& user_id);
// Marks the account of a verification token verified; false when the token is unknown or used.
bool verify_email_token(Context& ctx, const std::string& token);

// The user record of /auth/me (and, in part, of the login answer).
nlohmann::json user_record(Context& ctx, const std::string& user_id);

// Starts a login session and answers its bearer token; only its SHA-256 digest is stored.
std::string token_digest(std::string_view token);

// The salt announced for an address without an account: stable per address, unguessable.
std::string stand_in_salt(Context& ctx, const std::string& email);

// Bumped on every change to a user's items; a stored action plan remembers the value it saw.
void touch_items(Context& ctx, const std::string& user_id);

}  // namespace orvelle
