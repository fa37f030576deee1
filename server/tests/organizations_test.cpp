// Organizations and their members: creation with the default collection, set-up of pending
// organizations, the member rules, ownership transfer and deletion.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "organizations_fixture.h"

namespace orvelle::testing {
namespace {

// Returns the first column of the one row that query_one yields. Every caller passes a COUNT(*)
// query, and such a query yields exactly one row even when nothing matches.
std::int64_t count(TestServer& server, const std::string& sql, const storage::Params& params) {
  return server.db().query_one(sql, params)->integer(0);
}

// All tests in the suite share one TestServer and its database. Each test therefore works only
// with its own accounts and organizations, and checks counts either by organization id or against
// a count read before the test acts.
class Organizations : public ::testing::Test {
 protected:
  // Runs once, before the suite's first test. Every test then reaches this same instance through
  // server().
  static void SetUpTestSuite() { server_ = new TestServer(); }
  // Runs after the suite's last test. It deletes the shared server and resets the pointer, so a
  // later set-up starts again from null.
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static TestServer* server_;
  // Dereferences the shared pointer, so it is valid only between suite set-up and tear-down.
  TestServer& server() { return *server_; }
  // A fresh account per test: the suite shares one service.
  std::string account(const std::string& name) {
    return server().sign_up(name + "." +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                            "@example.com");
  }
  // The member, pending-organization and claim calls take an email address rather than a token.
  // This asks the service which address stands behind a token.
  std::string email_of(const std::string& token) {
    return server().get("/api/auth/me", token).json["email"];
  }
};
TestServer* Organizations::server_ = nullptr;

TEST_F(Organizations, CreateSeatsTheOwnerAndTheDefaultCollectionInOneGo) {
  auto owner = account("owner");
  auto body = owner_keys_body("acme");
  // The outer spaces are expected to be trimmed while the double space inside stays, so the stored
  // name reads "Acme  Inc.".
  body["name"] = "  Acme  Inc.  ";
  auto reply = server().post("/api/organizations", body, owner);
  ASSERT_EQ(reply.status, 201u) << reply.body;
  auto data = reply.json["data"];
  EXPECT_EQ(data["name"], "Acme  Inc.");
  EXPECT_EQ(data["role"], "owner");
  EXPECT_EQ(data["member_count"], 1);
  // The default collection is created in the same request, and its integer id comes back with the
  // organization's data.
  ASSERT_TRUE(data["default_collection_id"].is_number_integer());
  std::string org = data["id"];

  // The stored collection must be the default one, named General, tied to this organization and
  // starting at key version 1.
  auto collection = server().db().query_one(
      "SELECT name, is_default, organization_id, key_version FROM collections WHERE id = ?",
      {data["default_collection_id"].get<std::int64_t>()});
  ASSERT_TRUE(collection);
  EXPECT_EQ(collection->text(0), "General");
  EXPECT_TRUE(collection->boolean(1));
  EXPECT_EQ(collection->text(2), org);
  EXPECT_EQ(collection->integer(3), 1);
  // The owner's membership row in the default collection must hold the wrapped key exactly as the
  // client sent it, with manager access.
  auto wrap = server().db().query_one(
      "SELECT access_level, wrapped_collection_key FROM collection_members WHERE "
      "collection_id = ? AND user_id = ?",
      {data["default_collection_id"].get<std::int64_t>(), user_id_of(server(), owner)});
  ASSERT_TRUE(wrap);
  EXPECT_EQ(wrap->text(0), "manager");
  EXPECT_EQ(wrap->text(1), body["default_collection_wrapped_key"]);

  // A created organization is already set up, so it appears under data and never under
  // pending_setup.
  auto list = server().get("/api/organizations", owner).json;
  ASSERT_EQ(list["data"].size(), 1u);
  EXPECT_EQ(list["data"][0]["id"], org);
  EXPECT_EQ(list["pending_setup"], nlohmann::json::array());
  auto detail = server().get("/api/organizations/" + org, owner).json["data"];
  EXPECT_EQ(detail["name"], "Acme  Inc.");
  EXPECT_EQ(detail["my_role"], "owner");
  // The creator reads back the organization key it sealed, on any device.
  auto members = server().get("/api/organizations/" + org + "/members", owner).json["data"];
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0]["wrapped_vault_key"], body["wrapped_vault_key"]);
  // A second organization gets the next collection id.
  auto second = create_organization(server(), owner, "Second");
  // Only the order of the ids is checked, not a gap of one, so collections created elsewhere in
  // the shared database do not affect the result.
  EXPECT_GT(second["default_collection_id"].get<std::int64_t>(),
            data["default_collection_id"].get<std::int64_t>());
}

TEST_F(Organizations, NamesAndWrappedKeysAreCheckedBeforeAnythingIsStored) {
  auto owner = account("owner");
  // The suite's shared database already holds other tests' organizations, so the check compares
  // against this starting count.
  auto before = count(server(), "SELECT COUNT(*) FROM organizations", {});
  // This is a well-formed sealed envelope whose iv alone is replaced by the base64 of a 5-byte
  // value.
  auto bad_iv = sealed("x");
  bad_iv["iv"] = crypto::base64_encode("short");
  struct Case {
    std::string field;
    nlohmann::json value;
  };
  // Each case breaks one field in one way: empty or blank names, 101 characters, a tab, a number
  // instead of text, text that is not JSON, a short iv, an envelope with only ciphertext, a
  // 255-byte wrap that is one byte short of 256, and text that is not base64.
  const Case cases[] = {
      {"name", ""},
      {"name", "   "},
      {"name", std::string(101, 'a')},
      {"name", "tab\tinside"},
      {"name", 42},
      {"wrapped_vault_key", "not json"},
      {"wrapped_vault_key", bad_iv.dump()},
      {"wrapped_vault_key", nlohmann::json{{"ciphertext", sealed("x")["ciphertext"]}}.dump()},
      {"default_collection_wrapped_key", crypto::base64_encode(std::string(255, 'k'))},
      {"default_collection_wrapped_key", "%%%"},
  };
  // Each case starts from a valid body and changes only its own field. The 422 and the errors key
  // can then be laid on that field alone.
  for (const auto& c : cases) {
    auto body = owner_keys_body("checked");
    body["name"] = "Fine";
    body[c.field] = c.value;
    auto reply = server().post("/api/organizations", body, owner);
    EXPECT_EQ(reply.status, 422u) << c.field << " " << c.value << " " << reply.body;
    EXPECT_TRUE(reply.json["errors"].contains(c.field)) << reply.body;
  }
  // None of the refused requests may have left an organization row behind.
  EXPECT_EQ(count(server(), "SELECT COUNT(*) FROM organizations", {}), before);
  // 100 characters are fine, however many bytes they take.
  std::string hundred;
  // Each appended sequence is three bytes long, so the name is 300 bytes but 100 characters. It is
  // accepted only if the limit counts characters rather than bytes.
  for (int i = 0; i < 100; ++i) hundred += "\xe6\xbc\xa2";
  EXPECT_EQ(create_organization(server(), owner, hundred)["name"], hundred);
}

TEST_F(Organizations, APendingOrganizationIsSetUpOnceByItsOwnerOnly) {
  auto owner = account("owner");
  auto other = account("other");
  // The pending organization is made through the service directly, not over HTTP. Its name is
  // trimmed to "Made for you", and an address with no account behind it raises ApiError.
  std::string org =
      server().service().create_pending_organization("  Made for you  ", email_of(owner));
  EXPECT_THROW(server().service().create_pending_organization("X", "nobody@example.com"),
               http::ApiError);

  auto list = server().get("/api/organizations", owner).json;
  EXPECT_EQ(list["data"], nlohmann::json::array());
  // Until it is claimed, the owner-to-be sees the organization only as an id and trimmed name
  // under pending_setup, while data stays empty.
  EXPECT_EQ(list["pending_setup"], (nlohmann::json{{{"id", org}, {"name", "Made for you"}}}));
  EXPECT_EQ(server().get("/api/organizations", other).json["pending_setup"].size(), 0u);
  // Not a member yet: the organization's own endpoints do not know the owner-to-be.
  EXPECT_EQ(server().get("/api/organizations/" + org, owner).status, 404u);

  // Another account trying to claim gets 404, the same answer as for an organization that does not
  // exist.
  EXPECT_EQ(
      server().post("/api/organizations/" + org + "/claim", owner_keys_body("o"), other).status,
      404u);
  // A claim carries the same key body as a creation. It answers 200 rather than 201 and returns a
  // default collection id just as creation does.
  auto claimed = server().post("/api/organizations/" + org + "/claim", owner_keys_body("c"), owner);
  ASSERT_EQ(claimed.status, 200u) << claimed.body;
  EXPECT_EQ(claimed.json["data"]["id"], org);
  EXPECT_EQ(claimed.json["data"]["name"], "Made for you");
  EXPECT_TRUE(claimed.json["data"]["default_collection_id"].is_number_integer());
  list = server().get("/api/organizations", owner).json;
  EXPECT_EQ(list["pending_setup"].size(), 0u);
  ASSERT_EQ(list["data"].size(), 1u);
  EXPECT_EQ(list["data"][0]["role"], "owner");

  // A second claim by the same owner is refused with 409 once the organization is set up.
  auto again = server().post("/api/organizations/" + org + "/claim", owner_keys_body("2"), owner);
  EXPECT_EQ(again.status, 409u);
  EXPECT_EQ(again.message(), "This organization is already set up.");
  EXPECT_EQ(
      server().post("/api/organizations/" + org + "/claim", owner_keys_body("3"), other).status,
      404u);
  // The refused and repeated claims must not have created a second default collection.
  EXPECT_EQ(count(server(), "SELECT COUNT(*) FROM collections WHERE organization_id = ?", {org}),
            1);
}

TEST_F(Organizations, TwoDevicesClaimingAtOnceSetItUpExactlyOnce) {
  auto owner = account("owner");
  std::string org = server().service().create_pending_organization("Race", email_of(owner));
  // Each thread writes only its own slot, and both threads are joined before the slots are read.
  unsigned statuses[2] = {};
  std::thread a([&] {
    statuses[0] =
        server().post("/api/organizations/" + org + "/claim", owner_keys_body("a"), owner).status;
  });
  std::thread b([&] {
    statuses[1] =
        server().post("/api/organizations/" + org + "/claim", owner_keys_body("b"), owner).status;
  });
  a.join();
  b.join();
  // The order of the two statuses depends on timing. Min and max require one 200 and one 409
  // whichever thread wins.
  EXPECT_EQ(std::min(statuses[0], statuses[1]), 200u);
  EXPECT_EQ(std::max(statuses[0], statuses[1]), 409u);
  // The losing claim must not leave an extra member row or an extra default collection behind.
  EXPECT_EQ(
      count(server(), "SELECT COUNT(*) FROM organization_members WHERE organization_id = ?", {org}),
      1);
  EXPECT_EQ(count(server(), "SELECT COUNT(*) FROM collections WHERE organization_id = ?", {org}),
            1);
}

TEST_F(Organizations, MembersAreExistingAccountsAddedOnceAndSeeOnlyTheirOwnSealedKey) {
  auto owner = account("owner");
  auto member = account("member");
  std::string org = create_organization(server(), owner, "Team")["id"];

  // Only existing accounts can be added, so an address without an account gets an error under
  // email.
  auto unknown = add_member(server(), owner, org, "nobody-here@example.com");
  EXPECT_EQ(unknown.status, 422u);
  EXPECT_TRUE(unknown.json["errors"].contains("email"));
  // The owner role cannot be granted by adding a member, so this is refused under role.
  auto as_owner = add_member(server(), owner, org, email_of(member), "owner");
  EXPECT_EQ(as_owner.status, 422u);
  EXPECT_TRUE(as_owner.json["errors"].contains("role"));

  // The invite link's fragment carries the invite key: it is dropped before anything is kept.
  std::string key_text = "SECRETINVITEKEYdGhpcyBpcyB0aGUga2V5";
  // The address is padded with spaces and must still match the account. The invite URL carries a
  // fragment after '#'.
  auto added =
      server().post("/api/organizations/" + org + "/members",
                    {{"email", " " + email_of(member) + " "},
                     {"role", "admin"},
                     {"wrapped_vault_key", wrapped_vault_key("for member")},
                     {"invite_url", "orvelle://join-org/" + org + "?name=Team#key=" + key_text}},
                    owner);
  ASSERT_EQ(added.status, 201u) << added.body;
  EXPECT_EQ(added.json["data"]["role"], "admin");
  // The answer to the one who adds a member does not echo the sealed key back.
  EXPECT_FALSE(added.json["data"].contains("wrapped_vault_key"));
  // The stored invite URL must end where the fragment began, so everything from '#' onward is
  // dropped.
  EXPECT_EQ(server()
                .db()
                .query_one("SELECT invite_url FROM organization_members WHERE user_id = ?",
                           {user_id_of(server(), member)})
                ->text(0),
            "orvelle://join-org/" + org + "?name=Team");
  // stored_text covers the whole database, so the invite key text appears in no table at all.
  EXPECT_EQ(server().database()->stored_text().find(key_text), std::string::npos);

  auto twice = add_member(server(), owner, org, email_of(member));
  EXPECT_EQ(twice.status, 409u);
  EXPECT_EQ(twice.message(), "That person is already a member of this organization.");

  // Both the owner and the member see both records. Each of them finds a wrapped_vault_key only on
  // the record whose id is their own.
  for (const auto& viewer : {owner, member}) {
    auto records = server().get("/api/organizations/" + org + "/members", viewer).json["data"];
    ASSERT_EQ(records.size(), 2u);
    std::string me = user_id_of(server(), viewer);
    for (const auto& r : records) {
      EXPECT_EQ(r.contains("wrapped_vault_key"), r["id"] == me) << r;
      EXPECT_TRUE(r["joined_at"].is_string());
    }
  }
  // The answer is kept in a local: a range-for over a part of a temporary would read freed memory.
  auto member_view = server().get("/api/organizations/" + org + "/members", member).json["data"];
  // The member's own record must return exactly the envelope the owner sealed for them.
  for (const auto& r : member_view)
    if (r["id"] == user_id_of(server(), member)) {
      EXPECT_EQ(r["wrapped_vault_key"], wrapped_vault_key("for member"));
    }
}

TEST_F(Organizations, TheOwnersRowIsNeverChangedOrRemovedAndTheOwnerCannotLeave) {
  auto owner = account("owner");
  auto admin = account("admin");
  std::string org = create_organization(server(), owner, "Team")["id"];
  ASSERT_EQ(add_member(server(), owner, org, email_of(admin), "admin").status, 201u);
  std::string owner_id = user_id_of(server(), owner);
  std::string base = "/api/organizations/" + org + "/members/";

  // Demoting or removing the owner's row is refused with 422 for the owner themself as well as for
  // an admin, so the refusal comes from the row's role, not from the caller's rights.
  for (const auto& token : {owner, admin}) {
    auto demote = patch(server(), base + owner_id, {{"role", "member"}}, token);
    EXPECT_EQ(demote.status, 422u) << demote.body;
    EXPECT_FALSE(demote.message().empty());
    auto remove = server().del(base + owner_id, token);
    EXPECT_EQ(remove.status, 422u) << remove.body;
  }
  // The owner cannot leave while still holding the role.
  auto leave =
      server().post("/api/organizations/" + org + "/leave", nlohmann::json::object(), owner);
  EXPECT_EQ(leave.status, 422u);
  EXPECT_EQ(leave.message(), "Transfer ownership before you leave.");
  // A role change cannot make someone owner. Ownership moves only through transfer-ownership.
  EXPECT_EQ(patch(server(), base + user_id_of(server(), admin), {{"role", "owner"}}, owner).status,
            422u);
  // None of the refused requests changed the owner's role.
  EXPECT_EQ(server().get("/api/organizations/" + org, owner).json["data"]["my_role"], "owner");
  // A change to an ordinary member's role succeeds, which shows the refusals above were about the
  // owner's row and the owner role.
  EXPECT_EQ(patch(server(), base + user_id_of(server(), admin), {{"role", "member"}}, owner)
                .json["data"]["role"],
            "member");
}

// Only a collection member's device can rotate a collection key, so a person leaves the
// organization only once no collection of it holds a key for them.
TEST_F(Organizations, RemovalAndLeavingWaitUntilNoCollectionHoldsTheirKey) {
  auto owner = account("owner");
  auto leaver = account("leaver");
  auto removed = account("removed");
  auto data = create_organization(server(), owner, "Team");
  std::string org = data["id"];
  // A second organization lets the test check that leaving one keeps every place in the other.
  auto other_org = create_organization(server(), owner, "Other");
  std::int64_t general = data["default_collection_id"];
  std::int64_t other_collection = other_org["default_collection_id"];
  std::vector<std::int64_t> collections = {general};
  for (const char* name : {"Ops", "Deploy", "Archive"}) {
    auto made = server().post("/api/organizations/" + org + "/collections",
                              {{"name", name}, {"wrapped_collection_key", rsa_wrap(name)}}, owner);
    ASSERT_EQ(made.status, 201u) << made.body;
    collections.push_back(made.json["data"]["id"]);
  }
  // Writes a viewer membership with a wrapped key straight into the database. It goes around the
  // API to give an account a key in any collection.
  auto grant = [&](const std::string& token, std::int64_t id) {
    server().db().execute(
        "INSERT INTO collection_members (collection_id, user_id, access_level, "
        "wrapped_collection_key, joined_at) VALUES (?, ?, 'viewer', ?, 'now')",
        {id, user_id_of(server(), token), rsa_wrap("wrap")});
  };
  // Both accounts join both organizations and get keys in both default collections.
  for (const auto& token : {leaver, removed}) {
    ASSERT_EQ(add_member(server(), owner, org, email_of(token)).status, 201u);
    ASSERT_EQ(add_member(server(), owner, other_org["id"], email_of(token)).status, 201u);
    grant(token, general);
    grant(token, other_collection);
  }
  // The removed account also gets keys in Ops, Deploy and Archive, so it holds four collections in
  // this organization, while the leaver holds General alone.
  for (std::size_t i = 1; i < collections.size(); ++i) grant(removed, collections[i]);
  auto memberships = [&](const std::string& token, std::int64_t id) {
    return count(server(),
                 "SELECT COUNT(*) FROM collection_members WHERE user_id = ? AND collection_id = ?",
                 {user_id_of(server(), token), id});
  };
  auto leave = [&] {
    return server().post("/api/organizations/" + org + "/leave", nlohmann::json::object(), leaver);
  };
  auto remove = [&] {
    return server().del("/api/organizations/" + org + "/members/" + user_id_of(server(), removed),
                        owner);
  };

  // With one collection blocking, the message names it on its own.
  auto refused_leave = leave();
  EXPECT_EQ(refused_leave.status, 422u);
  EXPECT_EQ(refused_leave.message(),
            "You still have access to General. Remove yourself from that collection first, so "
            "its key is rotated.");
  auto refused_removal = remove();
  EXPECT_EQ(refused_removal.status, 422u);
  // The four blocking collections sort as Archive, Deploy, General and Ops. The first three are
  // named and the fourth is counted as "1 more".
  EXPECT_EQ(refused_removal.message(),
            "This person still has access to Archive, Deploy, General and 1 more. Remove them "
            "from those collections first, so each key is rotated.");
  // The refusals changed nothing: both accounts still hold General and can still read the
  // organization.
  for (const auto& token : {leaver, removed}) {
    EXPECT_EQ(memberships(token, general), 1);
    EXPECT_EQ(server().get("/api/organizations/" + org, token).status, 200u);
  }

  // Taken out of the collections (the collection removal rotates each key), they can go.
  for (auto id : collections) {
    // Only rows of this organization's collections are deleted. The rows in other_collection stay,
    // so the check below can show they survive.
    server().db().execute("DELETE FROM collection_members WHERE collection_id = ? AND user_id IN "
                          "(?, ?)",
                          {id, user_id_of(server(), leaver), user_id_of(server(), removed)});
  }
  // With no collection key left in this organization, both leaving and removal succeed with 204.
  EXPECT_EQ(leave().status, 204u);
  EXPECT_EQ(remove().status, 204u);
  for (const auto& token : {leaver, removed}) {
    // Their place in another organization stays.
    EXPECT_EQ(memberships(token, other_collection), 1);
    EXPECT_EQ(server().get("/api/organizations/" + org, token).status, 404u);
  }
  // Once gone, the leaver is no longer a member, so leaving again gets 404.
  EXPECT_EQ(leave().status, 404u);
}

TEST_F(Organizations, OwnershipGoesToAnotherMemberAndTheOldOwnerBecomesAnAdmin) {
  auto owner = account("owner");
  auto next = account("next");
  auto stranger = account("stranger");
  std::string org = create_organization(server(), owner, "Team")["id"];
  ASSERT_EQ(add_member(server(), owner, org, email_of(next)).status, 201u);
  std::string target = "/api/organizations/" + org + "/transfer-ownership";

  struct Case {
    nlohmann::json id;
    unsigned status;
  };
  // Each refused target must leave the owner's role as it was. The integer 7 is refused for its
  // type alone.
  const Case refused[] = {
      {user_id_of(server(), owner), 422u},     // to yourself
      {user_id_of(server(), stranger), 422u},  // not a member
      {"no-such-user", 422u},
      {7, 422u},  // user ids are text
  };
  // Every refusal is a 422 with the error under new_owner_user_id, and the owner is checked to
  // still be owner after each one.
  for (const auto& c : refused) {
    auto reply = server().post(target, {{"new_owner_user_id", c.id}}, owner);
    EXPECT_EQ(reply.status, c.status) << c.id << " " << reply.body;
    EXPECT_TRUE(reply.json["errors"].contains("new_owner_user_id")) << reply.body;
    EXPECT_EQ(server().get("/api/organizations/" + org, owner).json["data"]["my_role"], "owner");
  }

  ASSERT_EQ(
      server().post(target, {{"new_owner_user_id", user_id_of(server(), next)}}, owner).status,
      204u);
  // After the transfer the old owner is an admin and the chosen member is the owner.
  EXPECT_EQ(server().get("/api/organizations/" + org, owner).json["data"]["my_role"], "admin");
  EXPECT_EQ(server().get("/api/organizations/" + org, next).json["data"]["my_role"], "owner");
  // The rights moved with the role.
  EXPECT_EQ(server().del("/api/organizations/" + org, owner).status, 403u);
  // Once out of the default collection she created (a collection removal), she may leave.
  server().db().execute("DELETE FROM collection_members WHERE user_id = ?",
                        {user_id_of(server(), owner)});
  EXPECT_EQ(
      server().post("/api/organizations/" + org + "/leave", nlohmann::json::object(), owner).status,
      204u);
}

TEST_F(Organizations, DeletionRemovesCollectionsMembersAndOrganizationItemsOnly) {
  auto owner = account("owner");
  auto member = account("member");
  auto doomed = create_organization(server(), owner, "Doomed");
  auto kept = create_organization(server(), owner, "Kept");
  std::string org = doomed["id"];
  ASSERT_EQ(add_member(server(), owner, org, email_of(member)).status, 201u);
  // There are three items: the member's personal item, an item moved into the doomed organization
  // and an item moved into the kept one.
  std::string personal = server().create_item(member)["id"];
  std::string org_item = server().create_item(member)["id"];
  std::string kept_item = server().create_item(owner)["id"];
  std::string kept_org = kept["id"];
  server().db().execute("UPDATE items SET org_vault_id = ? WHERE id = ?", {org, org_item});
  server().db().execute("UPDATE items SET org_vault_id = ? WHERE id = ?", {kept_org, kept_item});
  // Puts the moved item into the doomed default collection, so deletion has to deal with a
  // collection that still holds an item.
  server().db().execute(
      "INSERT INTO collection_items (collection_id, item_id, wrapped_item_key, "
      "wrapped_item_key_iv, added_at) VALUES (?, ?, 'k', 'iv', 'now')",
      {doomed["default_collection_id"].get<std::int64_t>(), org_item});

  // An ordinary member cannot delete the organization, and the refusal comes with its own message.
  auto refused = server().del("/api/organizations/" + org, member);
  EXPECT_EQ(refused.status, 403u);
  EXPECT_EQ(refused.message(), "Only the owner can delete this organization.");
  ASSERT_EQ(server().del("/api/organizations/" + org, owner).status, 204u);

  EXPECT_EQ(count(server(), "SELECT COUNT(*) FROM organizations WHERE id = ?", {org}), 0);
  EXPECT_EQ(
      count(server(), "SELECT COUNT(*) FROM organization_members WHERE organization_id = ?", {org}),
      0);
  EXPECT_EQ(count(server(), "SELECT COUNT(*) FROM collections WHERE organization_id = ?", {org}),
            0);
  // The item belonging to the doomed organization is gone with it.
  EXPECT_EQ(count(server(), "SELECT COUNT(*) FROM items WHERE id = ?", {org_item}), 0);
  // The personal item and the other organization's item must both survive.
  EXPECT_EQ(count(server(), "SELECT COUNT(*) FROM items WHERE id IN (?, ?)", {personal, kept_item}),
            2);
  // The kept organization still answers, and the deleted one now answers 404.
  EXPECT_EQ(server().get("/api/organizations/" + kept_org, owner).status, 200u);
  EXPECT_EQ(server().get("/api/organizations/" + org, owner).status, 404u);
}

}  // namespace
}  // namespace orvelle::testing
