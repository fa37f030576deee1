// Referrals: a stable code per account, the sign-up link that carries it, who signed up through
// whom, and the progress towards the reward. Queries on `referral_codes` and `referrals` live
// here.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "service/context.h"

namespace orvelle::referrals {

// Referred accounts that must be active paid members for the reward.
constexpr int kRequiredActivePaidReferrals = 3;

// The account's code, made on first use and never changed.
std::string code_for(Context& ctx, const std::string& user_id);

// The sign-up page of the service's website with `?ref=CODE`.
std::string referral_link(const Context& ctx, const std::string& code);

// `data` of GET /referrals.
nlohmann::json referral_info(Context& ctx, const std::string& user_id);

// Runs inside the transaction that creates an account: records who referred it (the owner of
// `code`; without a known code, whoever sent it the oldest pending invitation) and accepts the
// pending invitations to its address. An unknown code is ignored: a stale link must not stop
// anyone from signing up.
void record_sign_up(Context& ctx, const std::string& user_id, const std::string& email,
                    const std::optional<std::string>& code);

}  // namespace orvelle::referrals
