// Organizations: creation with their owner and default collection, set-up of organizations the
// operator made for someone, listing, renaming and deletion. Queries on `organizations` live
// here; members are in members.h.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "service/context.h"
#include "service/organizations/membership.h"

namespace orvelle::organizations {

// What the creating (or claiming) client sends: the organization key sealed under its own
// encryption key, and the default collection's key wrapped under its own public key.
struct OwnerKeys {
  std::string wrapped_vault_key;
  std::string default_collection_wrapped_key;
};

// `data` of create and claim: the summary plus `default_collection_id`.
nlohmann::json create_organization(Context& ctx, const std::string& owner_id,
                                   const std::string& name, const OwnerKeys& keys);

// Sets up an organization made for the caller by the operator. 404 for anyone but its pending
// owner; 409 for a member once it is set up (a claim works once).
nlohmann::json claim_organization(Context& ctx, const std::string& organization_id,
                                  const std::string& user_id, const OwnerKeys& keys);

// An organization waiting for `owner_email` to set it up (the create-organization command).
// Throws ApiError 422 when no account uses the address or the name is not acceptable.
std::string create_pending_organization(Context& ctx, const std::string& name,
                                        const std::string& owner_email);

// `data` and `pending_setup` of the organization list, newest first.
nlohmann::json organizations_of(Context& ctx, const std::string& user_id);

// `data` of the detail: the summary with `my_role`.
nlohmann::json organization_detail(Context& ctx, const Membership& membership);

void rename_organization(Context& ctx, const std::string& organization_id, const std::string& name);

// Removes the organization with its members, collections, organization items and everything
// else that references it. Run inside the transaction of the owner check.
void delete_organization(Context& ctx, const std::string& organization_id);

extern const char* const kNameRule;

}  // namespace orvelle::organizations
