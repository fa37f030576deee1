// The one authorization check for organizations: who is a member, with which role. Every
// endpoint that names an organization (its collections, service accounts and OAuth clients too)
// starts here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "service/context.h"

namespace orvelle::organizations {

// Ordered: a higher role may do everything a lower one may.
enum class Role { member = 0, admin = 1, owner = 2 };

std::optional<Role> parse_role(std::string_view text);
const char* role_name(Role role);

struct Membership {
  std::string organization_id;
  std::string user_id;
  Role role = Role::member;
};

// `write`: the check guards a write and runs inside its transaction. The caller's member row is
// then locked until the transaction ends, so a role checked here cannot be taken away before the
// write commits.
enum class Intent { read, write };

// The caller's membership. Anyone who is not a member (a stranger, a former member, the pending
// owner of an organization not yet set up) gets 404 with the same sentence, so organization ids
// reveal nothing to them.
Membership require_member(Context& ctx, const std::string& organization_id,
                          const std::string& user_id, Intent intent = Intent::read);

// As require_member, then 403 with `refusal` (a sentence naming the rule) unless the caller's
// role is at least `least`.
Membership require_role(Context& ctx, const std::string& organization_id,
                        const std::string& user_id, Role least, const std::string& refusal,
                        Intent intent = Intent::write);

extern const char* const kOrganizationNotFound;

}  // namespace orvelle::organizations
