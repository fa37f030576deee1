// Every organization, member, referral and invitation endpoint against every kind of caller:
// the owner, an admin, a member, a stranger, a former member and a request without a token.
// Refusals carry a sentence, reveal nothing about the organization and change nothing; answers
// never carry another member's sealed organization key.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "organizations_fixture.h"

namespace orvelle::testing {
namespace {

// The order matches kCallerNames and the columns of each expected row. kNoToken is also the number
// of accounts that have tokens (5), and kCallers is the row width (6).
enum Caller { kOwner, kAdmin, kMember, kStranger, kFormer, kNoToken, kCallers };
const char* const kCallerNames[] = {"owner", "admin", "member", "stranger", "former", "no token"};

// Everything the endpoints of this area may write, as text.
std::vector<std::string> snapshot(storage::Database& db) {
  // Each query folds a row into one string joined by '|'. COALESCE stops a NULL column from making
  // SQLite's whole concatenation NULL, and CAST turns numeric columns into text.
  const char* const queries[] = {
      "SELECT id || '|' || name || '|' || COALESCE(pending_owner_id, '') || '|' || "
      "COALESCE(set_up_at, '') FROM organizations",
      "SELECT organization_id || '|' || user_id || '|' || role || '|' || wrapped_vault_key || "
      "'|' || COALESCE(invite_url, '') || '|' || joined_at FROM organization_members",
      "SELECT CAST(id AS TEXT) || '|' || organization_id || '|' || name || '|' || "
      "CAST(key_version AS TEXT) FROM collections",
      "SELECT CAST(collection_id AS TEXT) || '|' || user_id || '|' || access_level || '|' || "
      "wrapped_collection_key FROM collection_members",
      "SELECT id || '|' || COALESCE(org_vault_id, '') FROM items",
      "SELECT id || '|' || inviter_id || '|' || email FROM invitations",
  };
  std::vector<std::string> rows;
  for (const char* sql : queries) {
    // The query text goes in first as a header, so a row cannot move from one table's section to
    // another's without changing the snapshot.
    rows.push_back(sql);
    std::vector<std::string> table;
    for (const auto& row : db.query(sql)) table.push_back(row.text(0));
    // Sorting each table's rows makes the snapshot independent of the order in which the database
    // returns them.
    std::sort(table.begin(), table.end());
    rows.insert(rows.end(), table.begin(), table.end());
  }
  return rows;
}

// One server and one set of accounts serve the whole suite. Each call in a test builds its own
// organization, so state from one call never reaches the next.
class OrganizationAuthorization : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new TestServer();
    const char* const names[] = {"owner", "admin", "member", "stranger", "former"};
    // Five accounts get tokens, and the no-token caller has none.
    for (int i = 0; i < kNoToken; ++i) {
      emails_[i] = std::string(names[i]) + "@authz.example.com";
      tokens_[i] = server_->sign_up(emails_[i]);
      ids_[i] = user_id_of(*server_, tokens_[i]);
    }
    // The target is the second member that role changes, removal and ownership transfer act on.
    // The newcomer has an account but never a token, and the add-member endpoint adds it to
    // organizations.
    target_token_ = server_->sign_up(target_email_);
    target_id_ = user_id_of(*server_, target_token_);
    server_->add_account(newcomer_email_);
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // A fresh organization "Org N": owner, admin, member, a second member to act on, and a former
  // member who was added and removed.
  std::string fresh_organization() {
    TestServer& s = *server_;
    // The counter keeps organization names unique on the shared server. org_name_ is kept so that
    // replies can be searched for it.
    org_name_ = "Org " + std::to_string(++orgs_made_);
    std::string org = create_organization(s, tokens_[kOwner], org_name_)["id"];
    EXPECT_EQ(add_member(s, tokens_[kOwner], org, emails_[kAdmin], "admin").status, 201u);
    EXPECT_EQ(add_member(s, tokens_[kOwner], org, emails_[kMember]).status, 201u);
    EXPECT_EQ(add_member(s, tokens_[kOwner], org, target_email_).status, 201u);
    EXPECT_EQ(add_member(s, tokens_[kOwner], org, emails_[kFormer]).status, 201u);
    // Adding and then removing this account creates a former member.
    EXPECT_EQ(
        s.del("/api/organizations/" + org + "/members/" + ids_[kFormer], tokens_[kOwner]).status,
        204u);
    return org;
  }

  static TestServer* server_;
  static std::string emails_[kNoToken];
  static std::string tokens_[kNoToken];
  static std::string ids_[kNoToken];
  static inline const std::string target_email_ = "target@authz.example.com";
  static inline const std::string newcomer_email_ = "newcomer@authz.example.com";
  static std::string target_token_;
  static std::string target_id_;
  static int orgs_made_;
  std::string org_name_;
};
// These out-of-class definitions are needed for the static members that are not declared inline.
TestServer* OrganizationAuthorization::server_ = nullptr;
std::string OrganizationAuthorization::emails_[kNoToken];
std::string OrganizationAuthorization::tokens_[kNoToken];
std::string OrganizationAuthorization::ids_[kNoToken];
std::string OrganizationAuthorization::target_token_;
std::string OrganizationAuthorization::target_id_;
int OrganizationAuthorization::orgs_made_ = 0;

TEST_F(OrganizationAuthorization, EveryEndpointAgainstEveryCaller) {
  struct Endpoint {
    std::string method;
    std::string path;  // ORG stands for the organization's id
    std::function<std::optional<nlohmann::json>()> body;
    unsigned expected[kCallers];  // owner, admin, member, stranger, former, no token
  };
  auto none = [] { return std::optional<nlohmann::json>(); };
  // The counter is captured by reference, so every body built gets a new invitee address, one per
  // call.
  int invitation = 0;
  const Endpoint endpoints[] = {
      {"GET", "/api/organizations", none, {200, 200, 200, 200, 200, 401}},
      {"POST",
       "/api/organizations",
       [] {
         auto body = owner_keys_body("new");
         body["name"] = "Another";
         return std::optional(body);
       },
       {201, 201, 201, 201, 201, 401}},
      {"POST",
       "/api/organizations/ORG/claim",
       [] { return std::optional(owner_keys_body("c")); },
       {409, 409, 409, 404, 404, 401}},
      {"GET", "/api/organizations/ORG", none, {200, 200, 200, 404, 404, 401}},
      {"PATCH",
       "/api/organizations/ORG",
       [] {
         return std::optional(nlohmann::json{{"name", "Renamed"}});
       },
       {200, 200, 403, 404, 404, 401}},
      {"DELETE", "/api/organizations/ORG", none, {204, 403, 403, 404, 404, 401}},
      {"GET", "/api/organizations/ORG/members", none, {200, 200, 200, 404, 404, 401}},
      {"POST",
       "/api/organizations/ORG/members",
       [] {
         return std::optional(nlohmann::json{{"email", newcomer_email_},
                                             {"role", "member"},
                                             {"wrapped_vault_key", wrapped_vault_key("newcomer")},
                                             {"invite_url", "orvelle://join-org/x?name=N"}});
       },
       {201, 201, 403, 404, 404, 401}},
      {"PATCH",
       "/api/organizations/ORG/members/" + target_id_,
       [] {
         return std::optional(nlohmann::json{{"role", "admin"}});
       },
       {200, 200, 403, 404, 404, 401}},
      {"DELETE",
       "/api/organizations/ORG/members/" + target_id_,
       none,
       {204, 204, 403, 404, 404, 401}},
      {"POST", "/api/organizations/ORG/leave", none, {422, 204, 204, 404, 404, 401}},
      {"POST",
       "/api/organizations/ORG/transfer-ownership",
       [] {
         return std::optional(nlohmann::json{{"new_owner_user_id", target_id_}});
       },
       {204, 403, 403, 404, 404, 401}},
      {"GET", "/api/referrals", none, {200, 200, 200, 200, 200, 401}},
      {"POST",
       "/api/invitations",
       [&invitation] {
         return std::optional(nlohmann::json{
             {"email", "invitee" + std::to_string(++invitation) + "@elsewhere.example.net"}});
       },
       {201, 201, 201, 201, 201, 401}},
      {"GET", "/api/invitations", none, {200, 200, 200, 200, 200, 401}},
  };

  TestServer& s = *server_;
  for (const auto& e : endpoints) {
    for (int who = 0; who < kCallers; ++who) {
      // 15 endpoints times 6 callers make 90 organizations. A fresh organization per call keeps a
      // delete, leave or transfer from changing the next caller's result.
      std::string org = fresh_organization();
      std::string path = e.path;
      // Only the first ORG is replaced, and no path in the table has more than one.
      if (auto at = path.find("ORG"); at != std::string::npos) path.replace(at, 3, org);
      auto body = e.body();
      // The no-token caller sends an empty token, which the table expects to get 401.
      std::string token = who == kNoToken ? "" : tokens_[who];
      auto before = snapshot(s.db());
      auto reply =
          s.request(e.method, path, body ? std::optional(body->dump()) : std::nullopt, token);
      // The label keeps the ORG placeholder, so a failure reads the same whichever organization it
      // hit.
      std::string label = e.method + " " + e.path + " as " + kCallerNames[who] + ": " + reply.body;

      EXPECT_EQ(reply.status, e.expected[who]) << label;
      // Nobody is ever handed another member's sealed organization key.
      for (const auto& email :
           {emails_[kAdmin], emails_[kMember], target_email_, emails_[kFormer]}) {
        // A caller may see its own sealed key, so only the other members' keys are searched for.
        if (who < kNoToken && email == emails_[who]) continue;
        EXPECT_EQ(reply.body.find(sealed("invite for " + email)["ciphertext"].get<std::string>()),
                  std::string::npos)
            << label;
      }
      // Only the owner may receive the organization key sealed for the owner.
      if (who != kOwner) {
        EXPECT_EQ(reply.body.find(sealed("org key " + org_name_)["ciphertext"].get<std::string>()),
                  std::string::npos)
            << label;
      }
      // Successful replies skip the refusal checks below.
      if (reply.status < 400) continue;
      EXPECT_FALSE(reply.message().empty()) << label;
      // A refusal must leave every table in the snapshot exactly as it was.
      EXPECT_EQ(snapshot(s.db()), before) << label;
      // 401 and 404 replies must not reveal the organization's name or any address used by this
      // suite. Other refusals such as 403, 409 and 422 are not held to this rule.
      if (reply.status == 404 || reply.status == 401) {
        // Nothing about the organization or its people.
        EXPECT_EQ(reply.body.find(org_name_), std::string::npos) << label;
        EXPECT_EQ(reply.body.find("@authz"), std::string::npos) << label;
      }
    }
  }
}

}  // namespace
}  // namespace orvelle::testing
