/*
 * Sends, lists and settles referral invitations. send_invitation checks the inviter and the
 * address, then checks for a pending duplicate and the daily quota and inserts the invitation in
 * one transaction; only afterwards does it write the mail to the outbox. Status is derived when
 * read: an accepted timestamp wins, otherwise the expiry against the current time decides.
 * first_pending_inviter and accept_invitations work by e-mail on invitations that are neither
 * accepted nor expired.
 */
#include "service/referrals/invitations.h"

#include "crypto/crypto.h"
#include "service/auth/accounts.h"
#include "service/referrals/referrals.h"

namespace orvelle::referrals {

namespace {

// The message is carried twice, once as the error text and once as the error for the email field.
http::ApiError email_refusal(unsigned status, const std::string& message) {
  return http::ApiError(status, message, {{"email", {message}}});
}

// Accepted wins over expired. At the exact expiry instant the status is "expired", which matches
// the `expires_at > now` test that the other queries use for pending.
std::string status_of(const storage::Row& row, std::size_t expires, std::size_t accepted,
                      const std::string& now) {
  if (!row.is_null(accepted)) return "accepted";
  return row.text(expires) <= now ? "expired" : "pending";
}

}  // namespace

nlohmann::json send_invitation(Context& ctx, const std::string& inviter_id,
                               const std::string& address) {
  auto inviter =
      ctx.db.query_one("SELECT email, email_verified FROM users WHERE id = ?", {inviter_id});
  if (!inviter) throw http::ApiError::unauthorized();
  if (!inviter->boolean(1)) {
    throw http::ApiError(403, "Verify your email address before you invite anyone.");
  }
  // The address is normalised before the self-invite test and the existing-account test, so those
  // comparisons see the same form that gets stored.
  std::string email = normalize_email(address);
  if (!plausible_email(email)) throw email_refusal(422, "Enter a valid email address.");
  if (email == inviter->text(0)) throw email_refusal(422, "You can't invite yourself.");
  if (ctx.db.query_one("SELECT 1 FROM users WHERE email = ?", {email})) {
    throw email_refusal(409, "That person already has an Orvelle account.");
  }

  // One clock reading feeds now, the expiry (kInvitationDays times 24 hours later) and the start
  // of the 24-hour window, so all three agree.
  auto now_point = ctx.clock.now();
  std::string now = format_timestamp(now_point);
  std::string expires_at = format_timestamp(now_point + std::chrono::hours(24 * kInvitationDays));
  std::string day_ago = format_timestamp(now_point - std::chrono::hours(24));
  std::string id = crypto::random_uuid();
  std::string code;
  ctx.db.transaction([&] {
    code = code_for(ctx, inviter_id);
    // Holds the inviter's code row, so two sends at once are counted one after the other.
    ctx.db.execute("UPDATE referral_codes SET code = code WHERE user_id = ?", {inviter_id});
    if (ctx.db.query_one("SELECT 1 FROM invitations WHERE inviter_id = ? AND email = ? AND "
                         "accepted_at IS NULL AND expires_at > ?",
                         {inviter_id, email, now})) {
      throw email_refusal(409,
                          "You already sent this address an invitation that is still "
                          "pending.");
    }
    // Counts every invitation sent in the last 24 hours, whether pending, accepted or expired. The
    // send that would reach kInvitationsPerDay is still allowed, and the one after it gets 429.
    auto sent =
        ctx.db.query_one("SELECT COUNT(*) FROM invitations WHERE inviter_id = ? AND created_at > ?",
                         {inviter_id, day_ago});
    if (sent && sent->integer(0) >= kInvitationsPerDay) {
      throw http::ApiError(429, "You can send at most " + std::to_string(kInvitationsPerDay) +
                                    " invitations a day. Try again tomorrow.");
    }
    ctx.db.execute(
        "INSERT INTO invitations (id, inviter_id, email, created_at, expires_at) "
        "VALUES (?, ?, ?, ?, ?)",
        {id, inviter_id, email, now, expires_at});
  });

  // Mailed only after the transaction body finished without a refusal. The link carries the
  // inviter's code, and the body shows the first ten characters of the expiry timestamp.
  ctx.outbox.deliver(email, inviter->text(0) + " invited you to Orvelle",
                     inviter->text(0) +
                         " invited you to Orvelle, a password manager that encrypts everything "
                         "on your own devices.\nCreate your account with this link (valid until " +
                         expires_at.substr(0, 10) + "):\n" + referral_link(ctx, code));
  return {{"id", id},
          {"email", email},
          {"status", "pending"},
          {"expires_at", expires_at},
          {"created_at", now}};
}

// Newest first. The status is computed against a single reading of now, so all rows are judged at
// the same instant.
nlohmann::json invitations_of(Context& ctx, const std::string& inviter_id) {
  std::string now = ctx.now();
  nlohmann::json data = nlohmann::json::array();
  for (const auto& row :
       ctx.db.query("SELECT id, email, expires_at, accepted_at, created_at FROM invitations "
                    "WHERE inviter_id = ? ORDER BY created_at DESC, id",
                    {inviter_id})) {
    data.push_back({{"id", row.text(0)},
                    {"email", row.text(1)},
                    {"status", status_of(row, 2, 3, now)},
                    {"expires_at", row.text(2)},
                    {"created_at", row.text(4)}});
  }
  return data;
}

// Oldest unexpired, unaccepted invitation to this address, from any inviter. Ties on created_at
// are settled by id.
std::optional<std::string> first_pending_inviter(Context& ctx, const std::string& email) {
  auto row = ctx.db.query_one(
      "SELECT inviter_id FROM invitations WHERE email = ? AND accepted_at IS NULL AND "
      "expires_at > ? ORDER BY created_at, id",
      {email, ctx.now()});
  if (!row) return std::nullopt;
  return row->text(0);
}

// Marks every unexpired pending invitation to the address as accepted by the new user, across all
// inviters. Expired ones are left as they are.
void accept_invitations(Context& ctx, const std::string& email, const std::string& user_id) {
  std::string now = ctx.now();
  ctx.db.execute(
      "UPDATE invitations SET accepted_at = ?, accepted_user_id = ? "
      "WHERE email = ? AND accepted_at IS NULL AND expires_at > ?",
      {now, user_id, email, now});
}

}  // namespace orvelle::referrals
