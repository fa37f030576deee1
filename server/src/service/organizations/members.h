// Organization members: the list, adding an existing account, role changes, removal, leaving and
// the transfer of ownership. Queries on `organization_members` live here. Callers check the
// caller's own role first (membership.h), inside the same transaction.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "service/context.h"
#include "service/organizations/membership.h"

namespace orvelle::organizations {

// Member records, oldest first. `wrapped_vault_key` is given on the viewer's own record only:
// the others' copies open only with keys the viewer should not hold anyway, and are none of
// their business.
nlohmann::json member_list(Context& ctx, const Membership& viewer);

// One member record as the list shows it to someone else (no wrapped key); none when
// `user_id` is not a member.
std::optional<nlohmann::json> member_record(Context& ctx, const std::string& organization_id,
                                            const std::string& user_id);

struct NewMember {
  std::string email;
  Role role = Role::member;
  std::string wrapped_vault_key;
  std::optional<std::string> invite_url;  // without its fragment
};

// 422 when no account uses the address, 409 when it is a member already.
nlohmann::json add_member(Context& ctx, const std::string& organization_id, const NewMember& m);

extern const char* const kNotAMember;

// The target's role, or 404 (kNotAMember) when the target is not a member.
Role target_role(Context& ctx, const std::string& organization_id, const std::string& user_id);

// False when the target is no longer a member.
bool set_role(Context& ctx, const std::string& organization_id, const std::string& user_id,
              Role role);

// Who asks for a member to go: an owner or admin removing them, or the member leaving.
enum class Departure { removed, left };

// Drops the member. A person who still holds a key of one of the organization's collections is
// refused (422, naming those collections): only a collection member's device can rotate a
// collection key, so they are first taken out of each collection, which rotates its key and
// keeps a manager in it. Run inside the transaction that guards the removal.
void remove_member(Context& ctx, const std::string& organization_id, const std::string& user_id,
                   Departure departure);

// The owner becomes an admin and `new_owner_id` the owner; false (and nothing changed once the
// transaction rolls back) when `new_owner_id` is not a member.
bool transfer_ownership(Context& ctx, const std::string& organization_id,
                        const std::string& owner_id, const std::string& new_owner_id);

}  // namespace orvelle::organizations
