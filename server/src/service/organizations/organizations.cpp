/*
 * Writes and reads the organizations table and seats owners. create_organization inserts a row
 * already marked set up, then calls seat_owner, all in one transaction.
 * create_pending_organization leaves pending_owner_id set and set_up_at empty. claim_organization
 * later clears that id and seats the same user through seat_owner. Both paths therefore end with
 * one owner row and a default collection managed by that owner. The list and detail answers count
 * members with a subquery.
 */
#include "service/organizations/organizations.h"

#include "crypto/crypto.h"
#include "service/auth/accounts.h"
#include "service/events/signals.h"
#include "service/organizations/validation.h"
#include "storage/sequences.h"

namespace orvelle::organizations {

const char* const kNameRule = "The organization name must be 1 to 100 characters.";

namespace {

const char* const kDefaultCollectionName = "General";

// The owner's member row and the default collection with the owner as its manager. Answers the
// collection's id.
std::int64_t seat_owner(Context& ctx, const std::string& organization_id,
                        const std::string& owner_id, const OwnerKeys& keys,
                        const std::string& now) {
  // The role is stored as the literal text 'owner', the same text parse_role and role_name use.
  ctx.db.execute(
      "INSERT INTO organization_members (organization_id, user_id, role, wrapped_vault_key, "
      "joined_at) VALUES (?, ?, 'owner', ?, ?)",
      {organization_id, owner_id, keys.wrapped_vault_key, now});
  // Collection ids come from storage::next_id, unlike organization ids, which are random UUIDs.
  std::int64_t collection_id = storage::next_id(ctx.db, "collections");
  ctx.db.execute(
      "INSERT INTO collections (id, organization_id, name, description, is_default, created_at, "
      "updated_at) VALUES (?, ?, ?, '', 1, ?, ?)",
      {collection_id, organization_id, std::string(kDefaultCollectionName), now, now});
  ctx.db.execute(
      "INSERT INTO collection_members (collection_id, user_id, access_level, "
      "wrapped_collection_key, joined_at) VALUES (?, ?, 'manager', ?, ?)",
      {collection_id, owner_id, keys.default_collection_wrapped_key, now});
  return collection_id;
}

nlohmann::json summary(const std::string& id, const std::string& name, const std::string& role,
                       std::int64_t member_count, const std::string& created_at) {
  return {{"id", id},
          {"name", name},
          {"role", role},
          {"member_count", member_count},
          {"created_at", created_at}};
}

}  // namespace

nlohmann::json create_organization(Context& ctx, const std::string& owner_id,
                                   const std::string& name, const OwnerKeys& keys) {
  std::string id = crypto::random_uuid();
  std::string now = ctx.now();
  std::int64_t collection_id = 0;
  ctx.db.transaction([&] {
    ctx.db.execute(
        "INSERT INTO organizations (id, name, created_at, set_up_at) VALUES (?, ?, ?, ?)",
        {id, name, now, now});
    collection_id = seat_owner(ctx, id, owner_id, keys, now);
  });
  // The member count is 1 because only the owner row exists, and created_at equals the set-up time
  // here.
  auto data = summary(id, name, "owner", 1, now);
  data["default_collection_id"] = collection_id;
  return data;
}

nlohmann::json claim_organization(Context& ctx, const std::string& organization_id,
                                  const std::string& user_id, const OwnerKeys& keys) {
  nlohmann::json data;
  ctx.db.transaction([&] {
    auto row = ctx.db.query_one(
        "SELECT name, created_at, pending_owner_id FROM organizations WHERE id = ?",
        {organization_id});
    if (!row) throw http::ApiError::not_found(kOrganizationNotFound);
    // A NULL pending_owner_id (already set up) or one naming another user falls into this branch.
    if (row->optional_text(2) != user_id) {
      // Set up already: its members learn that; everyone else learns nothing.
      require_member(ctx, organization_id, user_id);
      throw http::ApiError(409, "This organization is already set up.");
    }
    std::string now = ctx.now();
    // Conditional, so of two claims racing exactly one sets it up.
    if (ctx.db.execute("UPDATE organizations SET pending_owner_id = NULL, set_up_at = ? "
                       "WHERE id = ? AND pending_owner_id = ?",
                       {now, organization_id, user_id}) != 1) {
      throw http::ApiError(409, "This organization is already set up.");
    }
    std::int64_t collection_id = seat_owner(ctx, organization_id, user_id, keys, now);
    // The summary uses the stored name and the organization's original created_at, not the claim
    // time.
    data = summary(organization_id, row->text(0), "owner", 1, row->text(1));
    data["default_collection_id"] = collection_id;
  });
  return data;
}

std::string create_pending_organization(Context& ctx, const std::string& name,
                                        const std::string& owner_email) {
  // This path has no JsonBody, so the name is checked here. The 422 carries a field error under
  // name.
  auto clean = clean_name(name);
  if (!clean) throw http::ApiError(422, kNameRule, {{"name", {kNameRule}}});
  auto owner =
      ctx.db.query_one("SELECT id FROM users WHERE email = ?", {normalize_email(owner_email)});
  if (!owner) {
    const char* message = "No account uses that email address. The owner must sign up first.";
    throw http::ApiError(422, message, {{"owner_email", {message}}});
  }
  std::string id = crypto::random_uuid();
  // No member row or collection is made here. set_up_at stays empty until the pending owner calls
  // claim_organization.
  ctx.db.execute(
      "INSERT INTO organizations (id, name, pending_owner_id, created_at) VALUES (?, ?, ?, ?)",
      {id, *clean, owner->text(0), ctx.now()});
  return id;
}

nlohmann::json organizations_of(Context& ctx, const std::string& user_id) {
  nlohmann::json data = nlohmann::json::array();
  // The subquery counts every member of each organization, not only the caller. Ties on created_at
  // fall back to id so the order is stable.
  for (const auto& row :
       ctx.db.query("SELECT o.id, o.name, m.role, (SELECT COUNT(*) FROM organization_members c "
                    "WHERE c.organization_id = o.id), o.created_at "
                    "FROM organizations o JOIN organization_members m ON m.organization_id = o.id "
                    "WHERE m.user_id = ? ORDER BY o.created_at DESC, o.id",
                    {user_id})) {
    data.push_back(summary(row.text(0), row.text(1), row.text(2), row.integer(3), row.text(4)));
  }
  nlohmann::json pending = nlohmann::json::array();
  // Pending organizations have no member rows, so they never appear in the first list and are
  // found by pending_owner_id instead.
  for (const auto& row : ctx.db.query("SELECT id, name FROM organizations WHERE "
                                      "pending_owner_id = ? ORDER BY created_at DESC, id",
                                      {user_id})) {
    pending.push_back({{"id", row.text(0)}, {"name", row.text(1)}});
  }
  return {{"data", data}, {"pending_setup", pending}};
}

nlohmann::json organization_detail(Context& ctx, const Membership& membership) {
  auto row = ctx.db.query_one(
      "SELECT name, created_at, (SELECT COUNT(*) FROM organization_members c "
      "WHERE c.organization_id = o.id) FROM organizations o WHERE id = ?",
      {membership.organization_id});
  // Gives the same 404 sentence that non-members get.
  if (!row) throw http::ApiError::not_found(kOrganizationNotFound);
  // role and my_role both carry the viewer's role from the Membership already checked.
  auto data = summary(membership.organization_id, row->text(0), role_name(membership.role),
                      row->integer(2), row->text(1));
  data["my_role"] = role_name(membership.role);
  return data;
}

void rename_organization(Context& ctx, const std::string& organization_id,
                         const std::string& name) {
  ctx.db.execute("UPDATE organizations SET name = ? WHERE id = ?", {name, organization_id});
}

void delete_organization(Context& ctx, const std::string& organization_id) {
  events::organization_items_signal(ctx, organization_id);
  // Items are tied to the organization by `org_vault_id` only; their owners' item lists change.
  auto owners =
      ctx.db.query("SELECT DISTINCT user_id FROM items WHERE org_vault_id = ?", {organization_id});
  // Owners are collected before this delete, because afterwards the query would find no items to
  // name them.
  ctx.db.execute("DELETE FROM items WHERE org_vault_id = ?", {organization_id});
  // touch_items runs once for each distinct owner.
  for (const auto& row : owners) touch_items(ctx, row.text(0));
  ctx.db.execute("DELETE FROM organizations WHERE id = ?", {organization_id});
}

}  // namespace orvelle::organizations
