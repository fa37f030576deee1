// Queries on `service_accounts` and their collection grants. Callers check the caller's role and
// run these inside the transaction of that check.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "service/context.h"

namespace orvelle::service_accounts {

struct NewServiceAccount {
  std::string organization_id;
  std::string name;
  std::string public_key;
  std::string wrapped_private_key;
  std::string wrapped_private_key_iv;
};

// `id`, `name`, `public_key` and `created_at` of each account, oldest first.
nlohmann::json list_service_accounts(Context& ctx, const std::string& organization_id);

// Stores the account with the SHA-256 of `api_key`; answers its record.
nlohmann::json create_service_account(Context& ctx, const NewServiceAccount& account,
                                      const std::string& api_key);

// Deletes the account of this organization with every collection grant and wrap it holds; false
// when there is no such account.
bool revoke_service_account(Context& ctx, const std::string& organization_id,
                            const std::string& service_account_id);

}  // namespace orvelle::service_accounts
