/*
 * Turns member rows into a Membership and refuses callers who have none or whose role is too low.
 * require_role builds on require_member. For a write, require_member first touches the caller's
 * row with a no-op UPDATE so it stays locked until the surrounding transaction ends, then reads
 * the role. Role text maps both ways through parse_role and role_name. A stored role text that
 * parses to nothing gets the same 404 as a missing row.
 */
#include "service/organizations/membership.h"

namespace orvelle::organizations {

const char* const kOrganizationNotFound =
    "This organization doesn't exist or you're not a member of it.";

std::optional<Role> parse_role(std::string_view text) {
  if (text == "owner") return Role::owner;
  if (text == "admin") return Role::admin;
  if (text == "member") return Role::member;
  return std::nullopt;
}

const char* role_name(Role role) {
  switch (role) {
    case Role::owner:
      return "owner";
    case Role::admin:
      return "admin";
    case Role::member:
      break;
  }
  return "member";
}

Membership require_member(Context& ctx, const std::string& organization_id,
                          const std::string& user_id, Intent intent) {
  if (intent == Intent::write) {
    // A no-op write takes the row lock (PostgreSQL); SQLite's transactions hold the whole
    // database already.
    ctx.db.execute(
        "UPDATE organization_members SET role = role WHERE organization_id = ? AND user_id = ?",
        {organization_id, user_id});
  }
  auto row = ctx.db.query_one(
      "SELECT role FROM organization_members WHERE organization_id = ? AND user_id = ?",
      {organization_id, user_id});
  auto role = row ? parse_role(row->text(0)) : std::nullopt;
  if (!role) throw http::ApiError::not_found(kOrganizationNotFound);
  return Membership{organization_id, user_id, *role};
}

Membership require_role(Context& ctx, const std::string& organization_id,
                        const std::string& user_id, Role least, const std::string& refusal,
                        Intent intent) {
  Membership m = require_member(ctx, organization_id, user_id, intent);
  // Compares the enum's values 0 to 2. With least = admin, an admin (1) and an owner (2) pass, and
  // a member (0) gets 403 with the caller's sentence.
  if (static_cast<int>(m.role) < static_cast<int>(least)) throw http::ApiError(403, refusal);
  return m;
}

}  // namespace orvelle::organizations
