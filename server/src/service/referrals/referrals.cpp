/*
 * Gives each account one random referral code, builds its sign-up link, reports referral progress
 * and records who referred each new account. code_for reads the code from referral_codes and
 * creates it there on first use, and referral_info reports it together with the referred users.
 * record_sign_up looks an incoming code back up in the same table, falls back on the invitation
 * module's oldest pending inviter, and then accepts the pending invitations to the new address.
 */
#include "service/referrals/referrals.h"

#include <cctype>

#include "crypto/crypto.h"
#include "service/referrals/invitations.h"

namespace orvelle::referrals {

namespace {

// No 0/O or 1/I: codes are read aloud and typed.
constexpr std::string_view kCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
// With 32 letters each character carries 5 bits, so 8 characters give 32^8 = 2^40 possible codes.
constexpr std::size_t kCodeLength = 8;  // 40 bits
// How many fresh random codes code_for tries before it gives up with an exception.
constexpr int kCodeAttempts = 8;

std::string random_code() {
  std::string bytes = crypto::random_bytes(kCodeLength);
  std::string code;
  // 256 is a multiple of the 32-letter alphabet, so byte values map onto every letter equally
  // often; e.g. byte 33 gives index 1, 'B'.
  for (unsigned char b : bytes) code += kCodeAlphabet[b % kCodeAlphabet.size()];
  return code;
}

// Codes are matched whatever the case; anything else that is not of the alphabet finds nothing.
std::optional<std::string> normalized_code(const std::string& text) {
  // A wrong length is refused before any scanning. E.g. "abcd2345" becomes "ABCD2345", while
  // "ABCD0123" finds nothing because 0 and 1 are not in the alphabet.
  if (text.size() != kCodeLength) return std::nullopt;
  std::string code;
  for (unsigned char c : text) {
    char upper = static_cast<char>(std::toupper(c));
    if (kCodeAlphabet.find(upper) == std::string_view::npos) return std::nullopt;
    code += upper;
  }
  return code;
}

}  // namespace

std::string code_for(Context& ctx, const std::string& user_id) {
  // A stored code is always returned as it is, so a code never changes once it exists.
  if (auto row = ctx.db.query_one("SELECT code FROM referral_codes WHERE user_id = ?", {user_id}))
    return row->text(0);
  for (int attempt = 0; attempt < kCodeAttempts; ++attempt) {
    // DO NOTHING on either key: a concurrent first use, or (rarely) a code already taken.
    ctx.db.execute(
        "INSERT INTO referral_codes (user_id, code, created_at) VALUES (?, ?, ?) "
        "ON CONFLICT DO NOTHING",
        {user_id, random_code(), ctx.now()});
    // Reads back by user_id instead of trusting the insert. The row is either the code just
    // inserted or one a concurrent request stored first. No row means the random code clashed with
    // another account's code, so the loop tries a new one.
    if (auto row = ctx.db.query_one("SELECT code FROM referral_codes WHERE user_id = ?", {user_id}))
      return row->text(0);
  }
  throw std::runtime_error("no free referral code after several attempts");
}

std::string referral_link(const Context& ctx, const std::string& code) {
  return ctx.config.public_url + "/signup?ref=" + code;
}

nlohmann::json referral_info(Context& ctx, const std::string& user_id) {
  std::string code = code_for(ctx, user_id);
  nlohmann::json referred = nlohmann::json::array();
  for (const auto& row :
       ctx.db.query("SELECT u.email, r.created_at FROM referrals r JOIN users u ON u.id = "
                    "r.referred_user_id "
                    "WHERE r.referrer_user_id = ? ORDER BY r.created_at DESC, u.email",
                    {user_id})) {
    // The service keeps no billing records, so nobody counts as an active paid member yet.
    referred.push_back(
        {{"email", row.text(0)}, {"joined_at", row.text(1)}, {"is_active_paid", false}});
  }
  // Fixed at zero, so has_referral_reward compares 0 with kRequiredActivePaidReferrals and stays
  // false while that constant is 3.
  int active_paid = 0;
  return {{"referral_code", code},
          {"referral_link", referral_link(ctx, code)},
          {"has_referral_reward", active_paid >= kRequiredActivePaidReferrals},
          {"active_paid_referrals", active_paid},
          {"required_active_paid_referrals", kRequiredActivePaidReferrals},
          {"referred_users", referred}};
}

void record_sign_up(Context& ctx, const std::string& user_id, const std::string& email,
                    const std::optional<std::string>& code) {
  std::optional<std::string> referrer;
  // A missing or malformed code skips the lookup, and an unknown code leaves referrer empty. Both
  // cases fall through to the invitation lookup.
  if (auto normalized = code ? normalized_code(*code) : std::nullopt) {
    if (auto row =
            ctx.db.query_one("SELECT user_id FROM referral_codes WHERE code = ?", {*normalized}))
      referrer = row->text(0);
  }
  if (!referrer) referrer = first_pending_inviter(ctx, email);
  // No referral is stored when the referrer found is the new account itself.
  if (referrer && *referrer != user_id) {
    ctx.db.execute(
        "INSERT INTO referrals (referred_user_id, referrer_user_id, created_at) VALUES (?, ?, ?)",
        {user_id, *referrer, ctx.now()});
  }
  // Pending invitations are accepted whether or not a referrer was recorded.
  accept_invitations(ctx, email, user_id);
}

}  // namespace orvelle::referrals
