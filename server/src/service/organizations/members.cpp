/*
 * Reads and changes an organization's membership rows: listing members, adding one by email,
 * reading and setting roles, removing one and handing over ownership. Member records come from one
 * shared SELECT that joins organization_members with users, so member_list and member_record give
 * the same four fields. In the list, only the viewer's own entry also carries its
 * wrapped_vault_key. Removal first locks the membership row, then refuses while the person still
 * belongs to any collection of the organization and names those collections. transfer_ownership
 * demotes the current owner before promoting the new one.
 */
#include "service/organizations/members.h"

#include <algorithm>
#include <vector>

#include "service/auth/accounts.h"

namespace orvelle::organizations {

const char* const kNotAMember = "That person isn't a member of this organization.";

namespace {

// Takes the first four columns of kMemberColumns; the wrapped vault key at index 4 is never put in
// here.
nlohmann::json record_json(const storage::Row& row) {
  return {{"id", row.text(0)},
          {"email", row.text(1)},
          {"role", row.text(2)},
          {"joined_at", row.text(3)}};
}

// Ends in a space so a WHERE clause can be appended; record_json and member_list rely on this
// column order.
constexpr const char* kMemberColumns =
    "SELECT m.user_id, u.email, m.role, m.joined_at, m.wrapped_vault_key "
    "FROM organization_members m JOIN users u ON u.id = m.user_id ";

}  // namespace

nlohmann::json member_list(Context& ctx, const Membership& viewer) {
  nlohmann::json data = nlohmann::json::array();
  for (const auto& row :
       ctx.db.query(std::string(kMemberColumns) +
                        "WHERE m.organization_id = ? ORDER BY m.joined_at, u.email",
                    {viewer.organization_id})) {
    auto record = record_json(row);
    // Only the viewer's own row gets wrapped_vault_key, so other members' wraps stay out of the
    // list.
    if (row.text(0) == viewer.user_id) record["wrapped_vault_key"] = row.text(4);
    data.push_back(std::move(record));
  }
  return data;
}

std::optional<nlohmann::json> member_record(Context& ctx, const std::string& organization_id,
                                            const std::string& user_id) {
  auto row = ctx.db.query_one(
      std::string(kMemberColumns) + "WHERE m.organization_id = ? AND m.user_id = ?",
      {organization_id, user_id});
  if (!row) return std::nullopt;
  return record_json(*row);
}

nlohmann::json add_member(Context& ctx, const std::string& organization_id, const NewMember& m) {
  // The email is normalised before the lookup. An unknown address answers 422 and an existing
  // membership 409, both checked before anything is written.
  auto user = ctx.db.query_one("SELECT id FROM users WHERE email = ?", {normalize_email(m.email)});
  if (!user) {
    const char* message =
        "No Orvelle account uses this email address. Ask them to sign up, then invite them.";
    throw http::ApiError(422, message, {{"email", {message}}});
  }
  std::string user_id = user->text(0);
  if (ctx.db.query_one(
          "SELECT 1 FROM organization_members WHERE organization_id = ? AND user_id = ?",
          {organization_id, user_id})) {
    const char* message = "That person is already a member of this organization.";
    throw http::ApiError(409, message, {{"email", {message}}});
  }
  // Stays null when no invite URL was given, so the column is written without a URL.
  storage::Value invite_url = nullptr;
  if (m.invite_url) invite_url = *m.invite_url;
  ctx.db.execute(
      "INSERT INTO organization_members (organization_id, user_id, role, wrapped_vault_key, "
      "invite_url, joined_at) VALUES (?, ?, ?, ?, ?, ?)",
      {organization_id, user_id, std::string(role_name(m.role)), m.wrapped_vault_key, invite_url,
       ctx.now()});
  return *member_record(ctx, organization_id, user_id);
}

Role target_role(Context& ctx, const std::string& organization_id, const std::string& user_id) {
  auto row = ctx.db.query_one(
      "SELECT role FROM organization_members WHERE organization_id = ? AND user_id = ?",
      {organization_id, user_id});
  // A row whose role text parse_role cannot read is treated like no row at all: both throw the
  // 404.
  auto role = row ? parse_role(row->text(0)) : std::nullopt;
  if (!role) throw http::ApiError::not_found(kNotAMember);
  return *role;
}

bool set_role(Context& ctx, const std::string& organization_id, const std::string& user_id,
              Role role) {
  // True only when exactly one membership row was updated; a missing membership gives false, not
  // an error.
  return ctx.db.execute(
             "UPDATE organization_members SET role = ? WHERE organization_id = ? AND user_id = ?",
             {std::string(role_name(role)), organization_id, user_id}) == 1;
}

namespace {

// "A", "A and B", "A, B and C", "A, B, C and 2 more".
std::string name_list(const std::vector<std::string>& names) {
  // For {A, B, C, D, E}, the first three are kept and "2 more" is added. ", " then joins all but
  // the last, which gets " and ", giving "A, B, C and 2 more". An empty list gives an empty
  // string.
  constexpr std::size_t kShown = 3;
  std::vector<std::string> shown(names.begin(),
                                 names.begin() + std::min(names.size(), kShown));
  if (names.size() > kShown) shown.push_back(std::to_string(names.size() - kShown) + " more");
  std::string out;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (i > 0) out += i + 1 == shown.size() ? " and " : ", ";
    out += shown[i];
  }
  return out;
}

}  // namespace

void remove_member(Context& ctx, const std::string& organization_id, const std::string& user_id,
                   Departure departure) {
  // Lock the membership first: a collection grant checks it under the same lock, so no grant
  // can land between the check below and the removal.
  if (ctx.db.execute("UPDATE organization_members SET role = role WHERE organization_id = ? AND "
                     "user_id = ?",
                     {organization_id, user_id}) == 0) {
    // The no-op update touched no row, meaning there is no membership, so removal stops at 404
    // before any other check.
    throw http::ApiError::not_found(kNotAMember);
  }
  std::vector<std::string> names;
  // Every collection of this organization the person still belongs to, sorted by name and then id
  // so the message lists them in a stable order.
  for (const auto& row : ctx.db.query(
           "SELECT c.name FROM collection_members m JOIN collections c ON c.id = m.collection_id "
           "WHERE m.user_id = ? AND c.organization_id = ? ORDER BY c.name, c.id",
           {user_id, organization_id})) {
    names.push_back(row.text(0));
  }
  if (!names.empty()) {
    const std::string what = names.size() == 1 ? "that collection first, so its key is rotated."
                                               : "those collections first, so each key is rotated.";
    // One wording for a member leaving on their own and one for a member being removed; any
    // departure other than left gets the second.
    std::string message = departure == Departure::left
                              ? "You still have access to " + name_list(names) +
                                    ". Remove yourself from " + what
                              : "This person still has access to " + name_list(names) +
                                    ". Remove them from " + what;
    throw http::ApiError(422, message);
  }
  ctx.db.execute("DELETE FROM organization_members WHERE organization_id = ? AND user_id = ?",
                 {organization_id, user_id});
}

bool transfer_ownership(Context& ctx, const std::string& organization_id,
                        const std::string& owner_id, const std::string& new_owner_id) {
  // Demote first: the schema allows one owner at a time.
  set_role(ctx, organization_id, owner_id, Role::admin);
  // Returns false when new_owner_id has no membership row here; the demotion above has run either
  // way.
  return set_role(ctx, organization_id, new_owner_id, Role::owner);
}

}  // namespace orvelle::organizations
