// Invitations by e-mail to people who have no account yet. Each carries the inviter's referral
// link and lives 14 days; it is accepted when its address signs up. Queries on `invitations`
// live here.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "service/context.h"

namespace orvelle::referrals {

constexpr int kInvitationDays = 14;
constexpr int kInvitationsPerDay = 20;

// Validates, stores and mails (to the outbox) an invitation; answers its record. Throws ApiError
// with the rule that refused it.
nlohmann::json send_invitation(Context& ctx, const std::string& inviter_id,
                               const std::string& email);

// The inviter's invitations, newest first, with their status as of now.
nlohmann::json invitations_of(Context& ctx, const std::string& inviter_id);

// The sender of the oldest invitation to `email` still pending, if any.
std::optional<std::string> first_pending_inviter(Context& ctx, const std::string& email);

// Marks every pending invitation to `email` accepted by the new account.
void accept_invitations(Context& ctx, const std::string& email, const std::string& user_id);

}  // namespace orvelle::referrals
