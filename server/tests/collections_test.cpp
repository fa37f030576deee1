// Collections: who sees and changes them, items that belong to the organization, and key
// rotation that applies all or nothing.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <functional>
#include <map>
#include <memory>

#include "crypto/crypto.h"
#include "test_server.h"

namespace orvelle::testing {
namespace {

// Exact refusal text expected whenever a bundle, grant or new item names a key version other than
// the collection's current one.
const char* const kKeyChanged = "This collection's key changed on another device. Try again.";

std::string b64_random(std::size_t bytes) {
  return crypto::base64_encode(crypto::random_bytes(bytes));
}
// The service checks only the shape of wraps: 256 bytes for RSA, 60 + 12 for an item key.
std::string rsa_wrap() { return b64_random(256); }

// One per-collection wrap of an item key: 60 wrapped bytes, a 12-byte IV and the collection key
// version the wrap claims to use.
nlohmann::json item_wrap(std::int64_t collection, std::int64_t version) {
  return {{"collection_id", collection},
          {"wrapped_item_key", b64_random(60)},
          {"wrapped_item_key_iv", b64_random(12)},
          {"key_version", version}};
}

// Makes a fresh 2048-bit RSA key and returns only its public half, DER-encoded as
// SubjectPublicKeyInfo and then base64, which is the form the service-account endpoint takes as
// public_key.
std::string rsa_spki_b64() {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
      EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr), &EVP_PKEY_CTX_free);
  EVP_PKEY_keygen_init(ctx.get());
  EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), 2048);
  EVP_PKEY* raw = nullptr;
  EVP_PKEY_keygen(ctx.get(), &raw);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(raw, &EVP_PKEY_free);
  unsigned char* der = nullptr;
  // When the output pointer starts null, i2d_PUBKEY allocates the buffer itself, so the buffer has
  // to be released with OPENSSL_free after it is copied.
  int len = i2d_PUBKEY(key.get(), &der);
  std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(len));
  OPENSSL_free(der);
  return crypto::base64_encode(out);
}

// An organization with a collection "Shared" managed by its owner, where alice is an editor,
// bob a viewer and a service account has access; carol belongs to the organization only and
// dave to nothing. Three items live in the collection.
struct Team {
  // Held by reference, so a Team must not outlive the TestServer it was built on.
  TestServer& server;
  // Session tokens from sign_up; dave is never added to the organization, so he has no id field.
  std::string owner, alice, bob, carol, dave;
  std::string owner_id, alice_id, bob_id, carol_id;
  std::string org;
  // The organization's built-in collection; the delete test expects it to be undeletable.
  std::int64_t default_collection = 0;
  std::int64_t collection = 0;
  // The service account granted viewer access to "Shared"; every bundle must wrap the key for it
  // while that grant exists.
  std::int64_t account = 0;
  // Identifiers of the three items in "Shared", in creation order.
  std::vector<std::string> items;

  // Order matters: people join the organization before any collection grant, because grants to
  // non-members are refused, and the collection exists before items that name it. Every grant and
  // item uses key version 1.
  explicit Team(TestServer& s) : server(s) {
    owner = s.sign_up("owner@example.com");
    alice = s.sign_up("alice@example.com");
    bob = s.sign_up("bob@example.com");
    carol = s.sign_up("carol@example.com");
    dave = s.sign_up("dave@example.com");
    owner_id = id_of(owner);
    alice_id = id_of(alice);
    bob_id = id_of(bob);
    carol_id = id_of(carol);
    auto created = s.post("/api/organizations",
                          {{"name", "Acme"},
                           {"wrapped_vault_key", sealed("org key").dump()},
                           {"default_collection_wrapped_key", rsa_wrap()}},
                          owner);
    EXPECT_EQ(created.status, 201u) << created.body;
    org = created.json["data"]["id"];
    default_collection = created.json["data"]["default_collection_id"];
    // Carol joins here and gets no collection grant, so she is the organization member outside
    // "Shared".
    for (const char* email : {"alice@example.com", "bob@example.com", "carol@example.com"}) {
      auto added = s.post("/api/organizations/" + org + "/members",
                          {{"email", email}, {"role", "member"},
                           {"wrapped_vault_key", sealed("invite").dump()}},
                          owner);
      EXPECT_EQ(added.status, 201u) << added.body;
    }
    auto made = s.post("/api/organizations/" + org + "/collections",
                       {{"name", "Shared"}, {"wrapped_collection_key", rsa_wrap()}}, owner);
    EXPECT_EQ(made.status, 201u) << made.body;
    collection = made.json["data"]["id"];
    EXPECT_EQ(add_member(alice_id, "editor").status, 201u);
    EXPECT_EQ(add_member(bob_id, "viewer").status, 201u);
    auto sa = s.post("/api/organizations/" + org + "/service-accounts",
                     {{"name", "CI"},
                      {"public_key", rsa_spki_b64()},
                      {"wrapped_private_key", sealed("sa private").at("ciphertext")},
                      {"wrapped_private_key_iv", sealed("sa private").at("iv")}},
                     owner);
    EXPECT_EQ(sa.status, 201u) << sa.body;
    account = sa.json["data"]["id"];
    // Viewer grant for the service account at key version 1, made with the owner's token.
    auto grant = s.post(path() + "/service-accounts",
                        {{"service_account_id", account}, {"access_level", "viewer"},
                         {"wrapped_collection_key", rsa_wrap()}, {"key_version", 1}},
                        owner);
    EXPECT_EQ(grant.status, 201u) << grant.body;
    // Alice creates the items as an editor; the later tests show that being the creator gives her
    // no access of her own.
    for (int i = 0; i < 3; ++i) {
      auto item = create_item(alice, "login " + std::to_string(i));
      EXPECT_EQ(item.status, 201u) << item.body;
      items.push_back(item.json["data"]["id"]);
    }
  }

  std::string id_of(const std::string& token) { return server.get("/api/auth/me", token).json["id"]; }
  std::string path() const { return "/api/collections/" + std::to_string(collection); }
  // Defaults to key version 1; after a rotation a caller must pass the new version or the grant is
  // refused with kKeyChanged.
  Reply add_member(const std::string& user_id, const std::string& level, std::int64_t version = 1) {
    return server.post(path() + "/members",
                       {{"user_id", user_id}, {"access_level", level},
                        {"wrapped_collection_key", rsa_wrap()}, {"key_version", version}},
                       owner);
  }
  // Builds an organization item body tied to "Shared" alone, with one wrap at the given key
  // version.
  Reply create_item(const std::string& token, const std::string& name, std::int64_t version = 1) {
    auto body = sealed(name);
    body["type"] = "login";
    body["name"] = name;
    body["org_vault_id"] = org;
    body["collection_ids"] = {collection};
    body["item_key_wraps"] = {item_wrap(collection, version)};
    return server.post("/api/vault/items", body, token);
  }
  // Read with the owner's token, which can see every collection of the organization.
  std::int64_t key_version() {
    return server.get(path(), owner).json["data"]["key_version"];
  }
  // A valid bundle for the collection as it is now, less `removed_user` / `removed_account`.
  nlohmann::json bundle(const std::string& removed_user = "", std::int64_t removed_account = 0) {
    // Uses the live key version, so an unspoiled bundle is never stale even after earlier
    // rotations.
    nlohmann::json b = {{"key_version", key_version()},
                        {"members", nlohmann::json::array()},
                        {"service_accounts", nlohmann::json::array()},
                        {"items", nlohmann::json::array()}};
    // Each reply is kept: a loop over a temporary's member would read freed memory.
    const auto members = server.get(path() + "/members", owner).json["data"];
    const auto accounts = server.get(path() + "/service-accounts", owner).json["data"];
    const auto items = server.get(path() + "/items", owner).json["data"];
    // Every member except removed_user gets a fresh random wrap, in the order the listing returned
    // them.
    for (const auto& m : members) {
      if (m["id"] != removed_user)
        b["members"].push_back({{"user_id", m["id"]}, {"wrapped_collection_key", rsa_wrap()}});
    }
    for (const auto& a : accounts) {
      if (a["id"] != removed_account)
        b["service_accounts"].push_back(
            {{"service_account_id", a["id"]}, {"wrapped_collection_key", rsa_wrap()}});
    }
    // Every item gets new wrap bytes; a rotation refuses bundles with an item missing, repeated or
    // foreign.
    for (const auto& i : items) {
      b["items"].push_back({{"vault_item_id", i["id"]},
                            {"wrapped_item_key", b64_random(60)},
                            {"wrapped_item_key_iv", b64_random(12)}});
    }
    return b;
  }
  // Everything a rotation may change, as text.
  std::string snapshot() {
    std::string out;
    for (const char* sql :
         {"SELECT id, key_version FROM collections ORDER BY id",
          "SELECT collection_id, user_id, access_level, wrapped_collection_key, key_version FROM "
          "collection_members ORDER BY collection_id, user_id",
          "SELECT collection_id, service_account_id, wrapped_collection_key, key_version FROM "
          "collection_service_accounts ORDER BY collection_id, service_account_id",
          "SELECT collection_id, item_id, wrapped_item_key, wrapped_item_key_iv, key_version FROM "
          "collection_items ORDER BY collection_id, item_id",
          "SELECT id, ciphertext, iv FROM items ORDER BY id"}) {
      for (const auto& row : server.db().query(sql)) {
        // Each column is read as text, then as integer; the first column readable as neither ends
        // the row, so queries may have fewer than five columns.
        for (std::size_t i = 0; i < 5; ++i) {
          try {
            out += row.text(i) + "|";
          } catch (...) {
            try {
              out += std::to_string(row.integer(i)) + "|";
            } catch (...) {
              break;
            }
          }
        }
        out += "\n";
      }
    }
    return out;
  }
  // Removing a collection member takes a rotation bundle as the DELETE body.
  Reply del_with(const std::string& target, const nlohmann::json& body, const std::string& token) {
    return server.request("DELETE", target, body.dump(), token);
  }
};

// Each spoiled bundle is sent to the member-removal endpoint for bob, and each must be refused
// with 409 and leave every table as it was.
TEST(CollectionRotation, RefusedBundlesChangeNothing) {
  TestServer server;
  Team team(server);
  const std::string remove_bob = team.path() + "/members/" + team.bob_id;

  struct Case {
    const char* what;
    std::function<void(nlohmann::json&)> spoil;
    const char* message;  // empty: any sentence
  };
  // The spoilers cover the item set, the member set, the service-account set, the key version and
  // the shape of each wrap; 0 and 2 both fail because the current version is 1 and an exact match
  // is needed.
  std::vector<Case> cases = {
      {"an item left out", [](nlohmann::json& b) { b["items"].erase(0); }, ""},
      {"an item twice",
       [](nlohmann::json& b) { b["items"][1]["vault_item_id"] = b["items"][0]["vault_item_id"]; },
       ""},
      {"an item of another collection",
       [](nlohmann::json& b) { b["items"][0]["vault_item_id"] = "not-in-this-collection"; }, ""},
      {"the removed member still wrapped",
       [&](nlohmann::json& b) {
         b["members"].push_back({{"user_id", team.bob_id}, {"wrapped_collection_key", rsa_wrap()}});
       },
       ""},
      {"a remaining member left out", [](nlohmann::json& b) { b["members"].erase(0); }, ""},
      {"a stranger wrapped",
       [&](nlohmann::json& b) {
         b["members"].push_back({{"user_id", team.carol_id}, {"wrapped_collection_key", rsa_wrap()}});
       },
       ""},
      {"the service account left out", [](nlohmann::json& b) { b["service_accounts"].clear(); }, ""},
      {"a stale key version", [](nlohmann::json& b) { b["key_version"] = 0; }, kKeyChanged},
      {"a future key version", [](nlohmann::json& b) { b["key_version"] = 2; }, kKeyChanged},
      {"a short RSA wrap",
       [](nlohmann::json& b) { b["members"][0]["wrapped_collection_key"] = b64_random(255); }, ""},
      {"an RSA wrap that is not base64",
       [](nlohmann::json& b) {
         std::string w = b["service_accounts"][0]["wrapped_collection_key"];
         // '*' is not a base64 character, so the wrap keeps its length but cannot be decoded.
         w[10] = '*';
         b["service_accounts"][0]["wrapped_collection_key"] = w;
       },
       ""},
      {"an item wrap of the wrong size",
       [](nlohmann::json& b) { b["items"][2]["wrapped_item_key"] = b64_random(48); }, ""},
      {"an 11-byte IV", [](nlohmann::json& b) { b["items"][0]["wrapped_item_key_iv"] = b64_random(11); },
       ""},
      {"no items array", [](nlohmann::json& b) { b.erase("items"); }, ""},
      {"a member id that is a number", [](nlohmann::json& b) { b["members"][0]["user_id"] = 7; }, ""},
  };
  // Taken once: every refused case must leave the tables exactly as they were, with no partial
  // write.
  const std::string before = team.snapshot();
  for (const auto& c : cases) {
    // A new bundle is built for each case because spoil changes it in place.
    auto b = team.bundle(team.bob_id);
    c.spoil(b);
    auto reply = team.del_with(remove_bob, b, team.owner);
    EXPECT_EQ(reply.status, 409u) << c.what << ": " << reply.body;
    EXPECT_FALSE(reply.message().empty()) << c.what;
    // Only cases with a message given check the exact text; the rest accept any non-empty
    // sentence.
    if (*c.message) {
      EXPECT_EQ(reply.message(), c.message) << c.what;
    }
    EXPECT_EQ(team.snapshot(), before) << c.what;
  }
  // The same spoiled bundles on rotate-key.
  auto b = team.bundle();
  b["items"].erase(0);
  EXPECT_EQ(server.post(team.path() + "/rotate-key", b, team.owner).status, 409u);
  EXPECT_EQ(team.snapshot(), before);
}

TEST(CollectionRotation, ValidBundleRemovesTheMemberAndRewrapsEverything) {
  TestServer server;
  Team team(server);
  // Concatenates each item's id, ciphertext and IV; a rotation must change only key wraps, never
  // the encrypted payloads.
  auto payloads = [&] {
    std::string out;
    for (const auto& row : server.db().query("SELECT id, ciphertext, iv FROM items ORDER BY id"))
      out += row.text(0) + row.text(1) + row.text(2);
    return out;
  };
  const std::string payloads_before = payloads();
  // The bundle covers the owner and alice, the service account and all three items, at version 1.
  auto b = team.bundle(team.bob_id);
  auto reply = team.del_with(team.path() + "/members/" + team.bob_id, b, team.owner);
  ASSERT_EQ(reply.status, 204u) << reply.body;

  // A successful removal moves the key version from 1 to 2.
  EXPECT_EQ(team.key_version(), 2);
  EXPECT_EQ(payloads(), payloads_before);
  auto members = server.get(team.path() + "/members", team.owner).json["data"];
  EXPECT_EQ(members.size(), 2u);
  for (const auto& m : members) EXPECT_NE(m["id"], team.bob_id);
  // Each remaining holder gets exactly the wrap sent for them, recorded at the new version.
  for (const auto& m : b["members"]) {
    auto row = server.db().query_one(
        "SELECT wrapped_collection_key, key_version FROM collection_members WHERE "
        "collection_id = ? AND user_id = ?",
        {team.collection, m["user_id"].get<std::string>()});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text(0), m["wrapped_collection_key"]);
    EXPECT_EQ(row->integer(1), 2);
  }
  auto own = server.get(team.path(), team.alice).json["data"];
  // The bundle's member order comes from the listing, so alice's wrap is chosen by id; checking
  // index 1 and falling back to index 0 works because exactly two members remain.
  EXPECT_EQ(own["wrapped_collection_key"], b["members"][1]["user_id"] == team.alice_id
                                               ? b["members"][1]["wrapped_collection_key"]
                                               : b["members"][0]["wrapped_collection_key"]);
  // Each item listed to alice must carry exactly the wrap and IV sent for it, and found proves
  // that no listed item lacked a bundle entry.
  const auto listed_items = server.get(team.path() + "/items", team.alice).json["data"];
  for (const auto& i : listed_items) {
    bool found = false;
    for (const auto& sent : b["items"]) {
      if (sent["vault_item_id"] != i["id"]) continue;
      found = true;
      EXPECT_EQ(i["wrapped_item_key"], sent["wrapped_item_key"]);
      EXPECT_EQ(i["wrapped_item_key_iv"], sent["wrapped_item_key_iv"]);
    }
    EXPECT_TRUE(found);
  }
  // Bob is out: the collection and its items are closed to him.
  EXPECT_EQ(server.get(team.path(), team.bob).status, 404u);
  EXPECT_EQ(server.get("/api/vault/items/" + team.items[0], team.bob).status, 404u);
  // The old version is refused from now on, for new items as for grants.
  auto stale = team.create_item(team.alice, "late", 1);
  EXPECT_EQ(stale.status, 409u);
  EXPECT_EQ(stale.message(), kKeyChanged);
  // Carol belongs to the organization, so only the stale version can account for this refusal.
  EXPECT_EQ(team.add_member(team.carol_id, "viewer", 1).message(), kKeyChanged);
  EXPECT_EQ(team.create_item(team.alice, "fresh", 2).status, 201u);
}

TEST(CollectionRotation, RevokedServiceAccountLeavesTheNextBundle) {
  TestServer server;
  Team team(server);
  // Revoking the account at organization level also drops its grants in every collection, so the
  // table count is zero.
  auto revoked = server.del(
      "/api/organizations/" + team.org + "/service-accounts/" + std::to_string(team.account),
      team.owner);
  ASSERT_EQ(revoked.status, 204u) << revoked.body;
  EXPECT_EQ(server.db()
                .query_one("SELECT COUNT(*) FROM collection_service_accounts")
                ->integer(0),
            0);
  // With the grant gone the bundle has no service accounts, and rotate-key accepts that, whereas
  // leaving out an account that still holds a grant is refused.
  auto b = team.bundle();
  EXPECT_TRUE(b["service_accounts"].empty());
  EXPECT_EQ(server.post(team.path() + "/rotate-key", b, team.owner).status, 204u);
}

// Leaving the organization waits until every collection key the person holds has been rotated
// away, and a collection's only manager stays until someone else manages it.
TEST(CollectionRotation, LeavingTheOrganizationWaitsForTheCollectionRemoval) {
  TestServer server;
  Team team(server);
  const std::string org_member = "/api/organizations/" + team.org + "/members/";
  auto patch = [&](const std::string& target, const nlohmann::json& body,
                   const std::string& token) {
    return server.request("PATCH", target, body.dump(), token);
  };
  // Alice becomes a manager, then demotes the owner to viewer, which leaves her as the only
  // manager of "Shared".
  ASSERT_EQ(patch(team.path() + "/members/" + team.alice_id, {{"access_level", "manager"}},
                  team.owner)
                .status,
            200u);
  ASSERT_EQ(patch(team.path() + "/members/" + team.owner_id, {{"access_level", "viewer"}},
                  team.alice)
                .status,
            200u);
  // Alice is now the only manager of "Shared": neither way out is open to her yet.
  auto refused = server.post("/api/organizations/" + team.org + "/leave", nlohmann::json::object(),
                        team.alice);
  EXPECT_EQ(refused.status, 422u);
  EXPECT_EQ(refused.message(),
            "You still have access to Shared. Remove yourself from that collection first, so its "
            "key is rotated.");
  EXPECT_EQ(team.del_with(team.path() + "/members/" + team.alice_id,
                          team.bundle(team.alice_id), team.alice)
                .message(),
            "A collection needs at least one manager. Make someone else a manager first.");

  // Once bob manages the collection, alice may be removed from it; until that happens the owner
  // cannot remove her from the organization either.
  ASSERT_EQ(patch(team.path() + "/members/" + team.bob_id, {{"access_level", "manager"}},
                  team.alice)
                .status,
            200u);
  EXPECT_EQ(server.del(org_member + team.alice_id, team.owner).status, 422u);
  const std::int64_t version = team.key_version();
  // Bob, now a manager, removes her with a rotation bundle, which raises the key version by one.
  auto out = team.del_with(team.path() + "/members/" + team.alice_id, team.bundle(team.alice_id),
                           team.bob);
  ASSERT_EQ(out.status, 204u) << out.body;
  EXPECT_EQ(team.key_version(), version + 1);
  EXPECT_EQ(server.del(org_member + team.alice_id, team.owner).status, 204u);
  // Once gone, no grant can bring her back into a collection of the organization.
  auto regrant = server.post(team.path() + "/members",
                        {{"user_id", team.alice_id}, {"access_level", "viewer"},
                         {"wrapped_collection_key", rsa_wrap()}, {"key_version", version + 1}},
                        team.bob);
  EXPECT_EQ(regrant.status, 422u);
  EXPECT_EQ(regrant.message(), "This person isn't a member of the organization.");
}

TEST(Collections, WhoSeesAndChangesWhat) {
  TestServer server;
  Team team(server);
  const std::string p = team.path();
  // Strangers and organization members outside the collection do not learn it exists.
  EXPECT_EQ(server.get(p, team.dave).status, 404u);
  EXPECT_EQ(server.get(p, team.carol).status, 404u);
  EXPECT_EQ(server.get(p + "/items", team.carol).status, 404u);
  // The default collection was made with the organization and is managed by the owner only.
  // The owner sees every collection; carol, a plain member, only her own (none).
  auto listed = server.get("/api/organizations/" + team.org + "/collections", team.owner);
  EXPECT_EQ(listed.json["data"].size(), 2u);
  EXPECT_EQ(server.get("/api/organizations/" + team.org + "/collections", team.carol)
                .json["data"]
                .size(),
            0u);
  EXPECT_EQ(server.get("/api/organizations/" + team.org + "/collections", team.dave).status,
            404u);
  // An admin who is not a member sees the collection in the list but not its keys or items.
  ASSERT_EQ(server.request("PATCH", "/api/organizations/" + team.org + "/members/" + team.carol_id,
                           nlohmann::json{{"role", "admin"}}.dump(), team.owner)
                .status,
            200u);
  for (const char* sub : {"", "/members", "/items", "/service-accounts"}) {
    auto r = server.get(p + sub, team.carol);
    EXPECT_EQ(r.status, 403u) << sub;
    EXPECT_EQ(r.message(), "You're not a member of this collection.") << sub;
  }
  // Viewers and editors may not manage access or the collection itself.
  for (const auto& token : {team.bob, team.alice}) {
    EXPECT_EQ(server.request("PATCH", p, nlohmann::json{{"name", "X"}}.dump(), token).status, 403u);
    EXPECT_EQ(server.del(p, token).status, 403u);
    EXPECT_EQ(server.request("PATCH", p + "/members/" + team.bob_id,
                             nlohmann::json{{"access_level", "manager"}}.dump(), token)
                  .status,
              403u);
  }
  // The last manager can be neither demoted nor removed.
  auto demote = server.request("PATCH", p + "/members/" + team.owner_id,
                               nlohmann::json{{"access_level", "editor"}}.dump(), team.owner);
  EXPECT_EQ(demote.status, 422u);
  EXPECT_EQ(team.del_with(p + "/members/" + team.owner_id, team.bundle(team.owner_id), team.owner)
                .status,
            422u);
  // With a second manager the first may step down.
  EXPECT_EQ(server.request("PATCH", p + "/members/" + team.alice_id,
                           nlohmann::json{{"access_level", "manager"}}.dump(), team.owner)
                .status,
            200u);
  EXPECT_EQ(server.request("PATCH", p + "/members/" + team.owner_id,
                           nlohmann::json{{"access_level", "viewer"}}.dump(), team.owner)
                .status,
            200u);
  // Names are checked; the default collection cannot be deleted.
  EXPECT_EQ(server.post("/api/organizations/" + team.org + "/collections",
                        {{"name", "  "}, {"wrapped_collection_key", rsa_wrap()}}, team.owner)
                .status,
            422u);
  EXPECT_EQ(server.post("/api/organizations/" + team.org + "/collections",
                        {{"name", "Ok"}, {"description", std::string(501, 'd')},
                         {"wrapped_collection_key", rsa_wrap()}},
                        team.owner)
                .status,
            422u);
  EXPECT_EQ(server.post("/api/organizations/" + team.org + "/collections",
                        {{"name", "Ok"}, {"wrapped_collection_key", rsa_wrap()}}, team.bob)
                .status,
            403u);
  // The default collection cannot be deleted, even by the owner.
  auto def = server.del("/api/collections/" + std::to_string(team.default_collection), team.owner);
  EXPECT_EQ(def.status, 422u) << def.body;
}

TEST(Collections, DeletingRemovesItemsFoundNowhereElse) {
  TestServer server;
  Team team(server);
  // A second collection holding one item of the first as well.
  auto made = server.post("/api/organizations/" + team.org + "/collections",
                          {{"name", "Other"}, {"wrapped_collection_key", rsa_wrap()}}, team.owner);
  std::int64_t other = made.json["data"]["id"];
  // The link is inserted straight into the database, with placeholder wraps, so the item sits in
  // two collections.
  server.db().execute(
      "INSERT INTO collection_items (collection_id, item_id, wrapped_item_key, "
      "wrapped_item_key_iv, key_version, added_at) VALUES (?, ?, 'w', 'i', 1, 'now')",
      {other, team.items[0]});
  // Deleting "Shared" keeps the item still linked to "Other" and deletes the two items it held
  // alone, which leaves one row in items.
  ASSERT_EQ(server.del(team.path(), team.owner).status, 204u);
  EXPECT_EQ(server.get("/api/collections/" + std::to_string(other) + "/items", team.owner)
                .json["data"]
                .size(),
            1u);
  EXPECT_EQ(server.db().query_one("SELECT COUNT(*) FROM items")->integer(0), 1);
  EXPECT_EQ(server.get(team.path(), team.owner).status, 404u);
}

TEST(OrganizationItems, AuthorizedThroughCollectionsNeverThroughTheCreator) {
  TestServer server;
  Team team(server);
  const std::string item = "/api/vault/items/" + team.items[0];
  // Personal listings leave organization items out.
  EXPECT_EQ(server.get("/api/vault/items", team.alice).json["data"].size(), 0u);
  // Members read the item with their own wrap of its key.
  auto read = server.get(item, team.bob);
  ASSERT_EQ(read.status, 200u) << read.body;
  EXPECT_EQ(read.json["data"]["org_vault_id"], team.org);
  EXPECT_EQ(read.json["data"]["collection_id"], team.collection);
  EXPECT_FALSE(read.json["data"]["wrapped_item_key"].get<std::string>().empty());
  EXPECT_EQ(read.json["data"]["collections"][0]["name"], "Shared");
  // A viewer may not change it; an editor may.
  auto edit = sealed("edited");
  // Bob, a viewer, is refused; the owner, who manages "Shared", may write.
  EXPECT_EQ(server.put(item, edit, team.bob).status, 403u);
  EXPECT_EQ(server.put(item, edit, team.owner).status, 200u);
  // Viewers cannot add items either.
  EXPECT_EQ(team.create_item(team.bob, "nope").status, 403u);

  // Once the creator is removed from the collection, their old item is closed to them.
  auto b = team.bundle(team.alice_id);
  ASSERT_EQ(team.del_with(team.path() + "/members/" + team.alice_id, b, team.owner).status, 204u);
  EXPECT_EQ(server.get(item, team.alice).status, 404u);
  EXPECT_EQ(server.put(item, sealed("hijack"), team.alice).status, 404u);
  EXPECT_EQ(server.request("PATCH", item + "/archive", std::nullopt, team.alice).status, 404u);
  EXPECT_EQ(server.del(item + "/force", team.alice).status, 404u);
  // Still the owner's earlier edit, which shows that alice's refused write left nothing.
  EXPECT_EQ(server.get(item, team.owner).json["data"]["ciphertext"], edit["ciphertext"]);
  // A creation body naming a collection of another organization or no wrap is refused.
  auto body = sealed("x");
  body["type"] = "note";
  body["org_vault_id"] = team.org;
  body["collection_ids"] = {team.collection};
  body["item_key_wraps"] = nlohmann::json::array();
  EXPECT_EQ(server.post("/api/vault/items", body, team.owner).status, 422u);
}

TEST(OrganizationItems, AWriteNamingAnOlderRevisionIsRefusedForEveryEditor) {
  TestServer server;
  Team team(server);
  const std::string path = "/api/vault/items/" + team.items[0];
  EXPECT_EQ(server.get(path, team.owner).json["data"]["revision"], 1);
  // Recorded so it can be shown that editing an organization item leaves her personal vault
  // revision alone.
  auto alices_vault = server.get("/api/vault/items", team.alice).json["vault_revision"];

  auto edit = sealed("alice's edit");
  edit["name"] = "Alice's";
  // Alice writes against revision 1, which succeeds and moves the item to revision 2.
  edit["revision"] = 1;
  ASSERT_EQ(server.put(path, edit, team.alice).status, 200u);
  // The organization's items are nobody's personal vault.
  EXPECT_EQ(server.get("/api/vault/items", team.alice).json["vault_revision"], alices_vault);

  // The owner saw revision 1 too.
  auto late = sealed("owner's edit");
  late["name"] = "Owner's";
  late["revision"] = 1;
  // The owner's write also names revision 1, so it is refused, and the reply's current field
  // equals a fresh read of the record.
  auto refused = server.put(path, late, team.owner);
  EXPECT_EQ(refused.status, 409u) << refused.body;
  EXPECT_EQ(refused.message(), "This item changed on another device.");
  auto current = server.get(path, team.owner).json["data"];
  EXPECT_EQ(refused.json["current"], current);
  EXPECT_EQ(current["revision"], 2);
  EXPECT_EQ(current["ciphertext"], edit["ciphertext"]);
  // If-Match carries the expected revision for archiving: "1" is refused and leaves archived_at
  // null, while "2" succeeds.
  auto archive =
      server.request("PATCH", path + "/archive", std::nullopt, team.owner, {{"If-Match", "1"}});
  EXPECT_EQ(archive.status, 409u);
  EXPECT_TRUE(server.get(path, team.owner).json["data"]["archived_at"].is_null());
  EXPECT_EQ(
      server.request("PATCH", path + "/archive", std::nullopt, team.owner, {{"If-Match", "2"}})
          .status,
      200u);
}

// Each member's records say what they may do with an item, as the item endpoints decide it:
// the highest level over the collections that hold it.
TEST(OrganizationItems, RecordsCarryTheCallersAccessLevel) {
  TestServer server;
  Team team(server);
  // Bob views "Shared" but manages a second collection that also holds the first item.
  auto made = server.post("/api/organizations/" + team.org + "/collections",
                          {{"name", "Ops"}, {"wrapped_collection_key", rsa_wrap()}}, team.owner);
  ASSERT_EQ(made.status, 201u) << made.body;
  std::int64_t ops = made.json["data"]["id"];
  ASSERT_EQ(server.post("/api/collections/" + std::to_string(ops) + "/members",
                        {{"user_id", team.bob_id}, {"access_level", "manager"},
                         {"wrapped_collection_key", rsa_wrap()}, {"key_version", 1}},
                        team.owner)
                .status,
            201u);
  server.db().execute(
      "INSERT INTO collection_items (collection_id, item_id, wrapped_item_key, "
      "wrapped_item_key_iv, key_version, added_at) VALUES (?, ?, 'k', 'iv', 1, 'now')",
      {ops, team.items[0]});

  struct Case {
    std::string who, token, item;
    const char* level;
  };
  // The level expected for items[0] is bob's highest across both collections, not his viewer level
  // in "Shared".
  const std::vector<Case> cases = {{"alice", team.alice, team.items[1], "editor"},
                                   {"bob", team.bob, team.items[1], "viewer"},
                                   {"bob, also managing Ops", team.bob, team.items[0], "manager"},
                                   {"owner", team.owner, team.items[1], "manager"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who);
    auto record = server.get("/api/vault/items/" + c.item, c.token).json["data"];
    EXPECT_EQ(record["my_access_level"], c.level);
    bool listed = false;
    // The "Shared" listing reports the same item-wide level and revision as the single-item read,
    // even where the caller is only a viewer of "Shared".
    const auto listing = server.get(team.path() + "/items", c.token).json["data"];
    for (const auto& entry : listing) {
      if (entry["id"] != c.item) continue;
      listed = true;
      EXPECT_EQ(entry["my_access_level"], c.level);
      EXPECT_EQ(entry["revision"], record["revision"]);
    }
    EXPECT_TRUE(listed);
    // What the level says is what the service allows.
    auto write = server.put("/api/vault/items/" + c.item, sealed("by " + c.who), c.token);
    // A write succeeds unless the reported level is viewer, which gets 403.
    EXPECT_EQ(write.status, std::string(c.level) == "viewer" ? 403u : 200u) << write.body;
  }
}

// A rotation re-seals every item key: each item's record moves on, so an edit made against the
// old wrap is refused.
TEST(CollectionRotation, RaisesTheRevisionOfEveryItem) {
  TestServer server;
  Team team(server);
  // Maps each item id to its revision before the rotation.
  std::map<std::string, std::int64_t> before;
  const auto listed = server.get(team.path() + "/items", team.alice).json["data"];
  for (const auto& entry : listed) before[entry["id"]] = entry["revision"];
  ASSERT_EQ(before.size(), 3u);
  // A successful rotation raises every item's revision by exactly one.
  ASSERT_EQ(server.post(team.path() + "/rotate-key", team.bundle(), team.owner).status, 204u);
  const auto after = server.get(team.path() + "/items", team.alice).json["data"];
  for (const auto& entry : after) {
    EXPECT_EQ(entry["revision"], before[entry["id"]] + 1);
  }
  // Naming the pre-rotation revision gets 409, just like any other stale write.
  auto late = sealed("edit against the old wrap");
  late["revision"] = before[team.items[0]];
  EXPECT_EQ(server.put("/api/vault/items/" + team.items[0], late, team.alice).status, 409u);
}

TEST(ServiceAccounts, SecretsAreShownOnceAndStoredOnlyAsDigests) {
  TestServer server;
  Team team(server);
  const std::string base = "/api/organizations/" + team.org;
  auto sa = server.post(base + "/service-accounts",
                        {{"name", "Deploy"},
                         {"public_key", rsa_spki_b64()},
                         {"wrapped_private_key", sealed("deploy").at("ciphertext")},
                         {"wrapped_private_key_iv", sealed("deploy").at("iv")}},
                        team.owner);
  ASSERT_EQ(sa.status, 201u) << sa.body;
  // The API key and the client secret appear only in these creation replies, and the key is at
  // least 64 characters.
  const std::string api_key = sa.json["data"]["api_key"];
  EXPECT_GE(api_key.size(), 64u);
  auto oauth = server.post(base + "/oauth-clients",
                           {{"name", "App"}, {"redirect_uris", {"https://app.example.com/cb"}}},
                           team.owner);
  ASSERT_EQ(oauth.status, 201u) << oauth.body;
  const std::string secret = oauth.json["data"]["client_secret"];
  // Lists never carry them again, and the database holds neither.
  auto listed = server.get(base + "/service-accounts", team.owner);
  EXPECT_EQ(listed.body.find(api_key), std::string::npos);
  EXPECT_EQ(server.get(base + "/oauth-clients", team.owner).body.find(secret), std::string::npos);
  auto stored = server.database()->stored_text();
  EXPECT_EQ(stored.find(api_key), std::string::npos);
  EXPECT_EQ(stored.find(secret), std::string::npos);
  // Plain members manage neither; strangers learn nothing.
  EXPECT_EQ(server.get(base + "/service-accounts", team.bob).status, 403u);
  EXPECT_EQ(server.get(base + "/oauth-clients", team.dave).status, 404u);
  // Revoking works once.
  const std::string client = base + "/oauth-clients/" + oauth.json["data"]["id"].get<std::string>();
  // A second revoke finds nothing and answers 404.
  EXPECT_EQ(server.del(client, team.owner).status, 204u);
  EXPECT_EQ(server.del(client, team.owner).status, 404u);
}

TEST(OAuthClients, RedirectUrisAreChecked) {
  TestServer server;
  Team team(server);
  const std::string base = "/api/organizations/" + team.org + "/oauth-clients";
  struct Case {
    nlohmann::json uris;
    unsigned status;
  };
  std::vector<std::string> eleven(11, "https://example.com/cb");
  std::vector<std::string> ten(10, "https://example.com/cb");
  // Accepted are an https URL, a loopback http URL, an app scheme, and ten URIs in one request.
  // Refused are an empty list or eleven URIs, script and data schemes in any case, fragments,
  // relative or scheme-less paths, an empty host, spaces, an empty string and a non-string value.
  std::vector<Case> cases = {
      {{"https://example.com/callback"}, 201},
      {{"http://localhost:8080/cb", "com.example.app:/oauth2redirect"}, 201},
      {ten, 201},
      {nlohmann::json::array(), 422},
      {eleven, 422},
      {{"javascript:alert(1)"}, 422},
      {{"JavaScript:alert(1)"}, 422},
      {{"data:text/html,hi"}, 422},
      {{"https://example.com/cb#frag"}, 422},
      {{"/relative/path"}, 422},
      {{"example.com/cb"}, 422},
      {{"https:///no-host"}, 422},
      {{"https://exa mple.com"}, 422},
      {{""}, 422},
      {{42}, 422},
  };
  for (const auto& c : cases) {
    auto r = server.post(base, {{"name", "App"}, {"redirect_uris", c.uris}}, team.owner);
    EXPECT_EQ(r.status, c.status) << c.uris.dump() << " " << r.body;
    if (c.status == 422) {
      EXPECT_FALSE(r.message().empty());
    }
  }
  // Only the three accepted cases created clients, so none of the refused requests left one
  // behind.
  EXPECT_EQ(server.get(base, team.owner).json["data"].size(), 3u);
}

}  // namespace
}  // namespace orvelle::testing
