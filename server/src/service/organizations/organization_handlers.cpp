// /organizations: create, claim, list, detail, rename, delete; members, leave and transfer of
// ownership. Each write checks the caller's role in the transaction that makes it.
#include "http/json_body.h"
#include "service/organizations/members.h"
#include "service/organizations/membership.h"
#include "service/organizations/organizations.h"
#include "service/organizations/routes.h"
#include "service/organizations/validation.h"

namespace orvelle::organizations {

namespace {

const char* const kSealedKeyRule =
    "The sealed organization key must be the JSON text of a sealed value (ciphertext and iv).";
const char* const kCollectionWrapRule =
    "The default collection key must be wrapped with RSA-OAEP under a 2048-bit key, as base64.";
const char* const kMemberRoleRule = "Choose the role member or admin.";
const char* const kInviteUrlRule = "The invite link must be an orvelle://join-org/ link.";

// Reads and checks the two wrapped keys of create and claim.
OwnerKeys read_owner_keys(http::JsonBody& body) {
  OwnerKeys keys;
  keys.wrapped_vault_key = body.required_string("wrapped_vault_key", "Sealed organization key");
  keys.default_collection_wrapped_key =
      body.required_string("default_collection_wrapped_key", "Default collection key");
  // Checked only when the field is present and non-empty, so a missing or empty key gets only
  // required_string's own complaint, never a second message.
  if (body.has("wrapped_vault_key") && !keys.wrapped_vault_key.empty() &&
      !is_sealed_value_json(keys.wrapped_vault_key)) {
    body.reject("wrapped_vault_key", kSealedKeyRule);
  }
  if (body.has("default_collection_wrapped_key") && !keys.default_collection_wrapped_key.empty() &&
      !is_rsa_wrap(keys.default_collection_wrapped_key)) {
    body.reject("default_collection_wrapped_key", kCollectionWrapRule);
  }
  return keys;
}

std::string read_name(http::JsonBody& body) {
  std::string name = body.required_string("name", "Organization name");
  // A missing or non-string name is returned as read without cleaning, since required_string has
  // already dealt with it.
  if (!body.has("name") || !body.raw()["name"].is_string()) return name;
  auto clean = clean_name(name);
  if (!clean) {
    body.reject("name", kNameRule);
    return name;
  }
  // The trimmed form is what gets stored, so '  Acme ' becomes 'Acme'.
  return *clean;
}

std::optional<Role> read_member_role(http::JsonBody& body, bool required) {
  // required chooses required_string, used by the role PATCH where a role must be sent, over
  // optional_string, used by the invite where an absent role later defaults to member.
  auto text = required ? std::optional(body.required_string("role", "Role"))
                       : body.optional_string("role", "Role");
  // The has and is_string checks keep an absent or wrongly typed role from being parsed, and the
  // caller gets nullopt.
  if (!text || !body.has("role") || !body.raw()["role"].is_string()) return std::nullopt;
  auto role = parse_role(*text);
  // owner is refused as well as unknown text, so ownership moves only through transfer-ownership.
  if (!role || *role == Role::owner) {
    body.reject("role", kMemberRoleRule);
    return std::nullopt;
  }
  return role;
}

// The link the inviting client built, kept without its fragment: the fragment holds the invite
// key, which must never reach the service (a client that sends it anyway loses it here).
std::optional<std::string> read_invite_url(http::JsonBody& body) {
  auto url = body.optional_string("invite_url", "Invite link");
  if (!url) return std::nullopt;
  url = url->substr(0, url->find('#'));
  // rfind from position 0 tests only for the prefix. The 2048 limit counts the link after its
  // fragment is cut.
  if (url->rfind("orvelle://join-org/", 0) != 0 || url->size() > 2048) {
    body.reject("invite_url", kInviteUrlRule);
    return std::nullopt;
  }
  return url;
}

// Every route that calls this has {orgId} in its pattern.
const std::string& org_of(const http::Request& req) { return req.params.at("orgId"); }

}  // namespace

void register_routes(http::Router& router, Context& ctx) {
  // No membership check is needed: organizations_of answers only organizations the caller belongs
  // to or is the pending owner of.
  router.add("GET", "/api/organizations", authed(ctx, [&ctx](http::Request&, const Caller& caller) {
               return http::Response::json(200, organizations_of(ctx, caller.user_id));
             }));

  router.add("POST", "/api/organizations",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               http::JsonBody body(req);
               // Name and keys are read before any database work. create_organization opens its
               // own transaction.
               std::string name = read_name(body);
               OwnerKeys keys = read_owner_keys(body);
               body.finish();
               return http::Response::json(
                   201, {{"data", create_organization(ctx, caller.user_id, name, keys)}});
             }));

  router.add("POST", "/api/organizations/{orgId}/claim",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               http::JsonBody body(req);
               // No role check wraps this route: the pending owner has no member row yet, and
               // claim_organization runs its own transaction with its own checks.
               OwnerKeys keys = read_owner_keys(body);
               body.finish();
               return http::Response::json(
                   200, {{"data", claim_organization(ctx, org_of(req), caller.user_id, keys)}});
             }));

  router.add("GET", "/api/organizations/{orgId}",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               // Read intent, because nothing is written and the caller's row needs no lock.
               auto me = require_member(ctx, org_of(req), caller.user_id);
               return http::Response::json(200, {{"data", organization_detail(ctx, me)}});
             }));

  router.add("PATCH", "/api/organizations/{orgId}",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               http::JsonBody body(req);
               std::string name = read_name(body);
               nlohmann::json data;
               ctx.db.transaction([&] {
                 auto me = require_role(ctx, org_of(req), caller.user_id, Role::admin,
                                        "Only the owner or an admin can rename this "
                                        "organization.");
                 // body.finish() comes after require_role, so the role refusal is raised before
                 // anything finish reports.
                 body.finish();
                 rename_organization(ctx, me.organization_id, name);
                 // The detail is read in the same transaction, so it already shows the new name.
                 data = organization_detail(ctx, me);
               });
               return http::Response::json(200, {{"data", data}});
             }));

  router.add("DELETE", "/api/organizations/{orgId}",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               ctx.db.transaction([&] {
                 // require_role defaults to Intent::write, which locks the owner's row until
                 // delete_organization's changes commit.
                 require_role(ctx, org_of(req), caller.user_id, Role::owner,
                              "Only the owner can delete this organization.");
                 delete_organization(ctx, org_of(req));
               });
               return http::Response::no_content();
             }));

  router.add("GET", "/api/organizations/{orgId}/members",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               // member_list gets the viewer's whole Membership so it can tell which record is the
               // viewer's own.
               auto me = require_member(ctx, org_of(req), caller.user_id);
               return http::Response::json(200, {{"data", member_list(ctx, me)}});
             }));

  router.add("POST", "/api/organizations/{orgId}/members",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               http::JsonBody body(req);
               NewMember member;
               member.email = body.required_string("email", "Email address");
               // An absent role becomes member. An invalid one is rejected inside read_member_role
               // and also yields nullopt, which maps to member here while the rejection stands on
               // the body.
               member.role = read_member_role(body, false).value_or(Role::member);
               member.wrapped_vault_key =
                   body.required_string("wrapped_vault_key", "Sealed organization key");
               // The same sealed-value check as in read_owner_keys, for this one field.
               if (body.has("wrapped_vault_key") && !member.wrapped_vault_key.empty() &&
                   !is_sealed_value_json(member.wrapped_vault_key)) {
                 body.reject("wrapped_vault_key", kSealedKeyRule);
               }
               member.invite_url = read_invite_url(body);
               nlohmann::json data;
               ctx.db.transaction([&] {
                 require_role(ctx, org_of(req), caller.user_id, Role::admin,
                              "Only the owner or an admin can invite members.");
                 body.finish();
                 data = add_member(ctx, org_of(req), member);
               });
               return http::Response::json(201, {{"data", data}});
             }));

  router.add("PATCH", "/api/organizations/{orgId}/members/{userId}",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               http::JsonBody body(req);
               // read_member_role records any problem on the body. *role below is reached only
               // after body.finish().
               auto role = read_member_role(body, true);
               const std::string& target = req.params.at("userId");
               nlohmann::json data;
               ctx.db.transaction([&] {
                 require_role(ctx, org_of(req), caller.user_id, Role::admin,
                              "Only the owner or an admin can change roles.");
                 body.finish();
                 // target_role answers 404 for a non-member target. An owner target is turned
                 // away, so the owner is demoted only through transfer-ownership.
                 if (target_role(ctx, org_of(req), target) == Role::owner) {
                   throw http::ApiError(422,
                                        "The owner's role can't be changed. Transfer ownership "
                                        "to make someone else the owner.");
                 }
                 // A false here gets the same 404 sentence as a non-member target.
                 if (!set_role(ctx, org_of(req), target, *role)) {
                   throw http::ApiError::not_found(kNotAMember);
                 }
                 // target_role and set_role have just found the target within this transaction.
                 data = *member_record(ctx, org_of(req), target);
               });
               return http::Response::json(200, {{"data", data}});
             }));

  router.add("DELETE", "/api/organizations/{orgId}/members/{userId}",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               const std::string& target = req.params.at("userId");
               ctx.db.transaction([&] {
                 // Only the caller's row is locked. Because the owner is the only target refused,
                 // an admin may remove another admin or themselves.
                 require_role(ctx, org_of(req), caller.user_id, Role::admin,
                              "Only the owner or an admin can remove members.");
                 if (target_role(ctx, org_of(req), target) == Role::owner) {
                   throw http::ApiError(
                       422,
                       "The owner can't be removed. Transfer ownership to someone else first.");
                 }
                 // remove_member can still throw 422 while the target holds collection keys, and
                 // the throw leaves the transaction without committing.
                 remove_member(ctx, org_of(req), target, Departure::removed);
               });
               return http::Response::no_content();
             }));

  router.add("POST", "/api/organizations/{orgId}/leave",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               ctx.db.transaction([&] {
                 // Leaving needs only membership, not a role. Intent::write locks the caller's row
                 // while it is removed.
                 auto me = require_member(ctx, org_of(req), caller.user_id, Intent::write);
                 // The owner must pass ownership on first, so an organization is not left without
                 // its owner through this route.
                 if (me.role == Role::owner) {
                   throw http::ApiError(422, "Transfer ownership before you leave.");
                 }
                 remove_member(ctx, org_of(req), caller.user_id, Departure::left);
               });
               return http::Response::no_content();
             }));

  router.add("POST", "/api/organizations/{orgId}/transfer-ownership",
             authed(ctx, [&ctx](http::Request& req, const Caller& caller) {
               http::JsonBody body(req);
               std::string target = body.required_string("new_owner_user_id", "New owner");
               ctx.db.transaction([&] {
                 require_role(ctx, org_of(req), caller.user_id, Role::owner,
                              "Only the owner can transfer ownership.");
                 body.finish();
                 const char* rule = nullptr;
                 // Checked first, so transfer_ownership is never called with the owner as the new
                 // owner.
                 if (target == caller.user_id) {
                   rule = "Choose another member to become the owner.";
                 } else if (!transfer_ownership(ctx, org_of(req), caller.user_id, target)) {
                   // Thrown inside the transaction: the owner's demotion rolls back.
                   rule = "The new owner must be a member of this organization.";
                 }
                 // Both refusals use one 422 with a field error on new_owner_user_id, thrown
                 // inside the transaction.
                 if (rule) throw http::ApiError(422, rule, {{"new_owner_user_id", {rule}}});
               });
               return http::Response::no_content();
             }));
}

}  // namespace orvelle::organizations
