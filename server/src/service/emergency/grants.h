// Emergency-access grants: an owner names a contact, who may ask for access; once the owner's
// chosen wait has passed without a denial, the contact may read the owner's personal items and
// the owner's encryption key as the owner's client wrapped it for the contact's public key.
// Queries on `emergency_grants` live here.
//
// Stored states are `active`, `requested` and `denied`. `approved` is never stored: a requested
// grant counts as approved from its `available_at` on, worked out whenever it is read, so no
// background job is needed and every service instance agrees.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "service/context.h"

namespace orvelle::emergency {

struct Grant {
  std::string id;
  std::string owner_id;
  std::string owner_email;
  std::string grantee_id;
  std::string grantee_email;
  std::string wrapped_vault_key;
  std::int64_t wait_hours = 0;
  std::string status;  // as reported now: active, requested, approved or denied
  std::optional<std::string> available_at;
  std::string created_at;
};

enum class Role { owner, contact };

// The grant as `caller` may see it: 404 unless the caller is its owner or its contact, 403 with
// the rule when the caller's role is not `allowed`. Run it in the transaction of the work it
// guards.
Grant require_grant(Context& ctx, const Caller& caller, const std::string& id, Role allowed);

struct NewGrant {
  std::string owner_id;
  std::string grantee_id;
  std::string wrapped_vault_key;
  std::int64_t wait_hours = 0;
};
// Inserts the grant; false when the owner already has one naming this contact.
bool insert_grant(Context& ctx, const NewGrant& grant, std::string& id);

std::vector<Grant> grants_of_owner(Context& ctx, const std::string& user_id);
std::vector<Grant> grants_of_contact(Context& ctx, const std::string& user_id);

// Moves an `active` grant to `requested` with `available_at` = now + wait; false when it was not
// active any more (a concurrent request, removal or denial won).
bool mark_requested(Context& ctx, const Grant& grant, std::string& available_at);
// Puts a request whose notice could not be delivered back to `active`.
void undo_request(Context& ctx, const std::string& id, const std::string& available_at);
// Ends a pending or approved request; false when there was none.
bool mark_denied(Context& ctx, const std::string& id);
void delete_grant(Context& ctx, const std::string& id);

// The owner's personal items that are not in the trash, newest first, as `id`, `type`,
// `ciphertext` and `iv`. Travel mode hides them from contacts as from every other reader.
nlohmann::json owner_items(Context& ctx, const std::string& owner_id);

nlohmann::json grant_json(const Grant& grant);

}  // namespace orvelle::emergency
