// Every endpoint of the service against every kind of caller. One seeded world per engine: Alice
// owns personal objects, an organization with a collection, and two emergency grants; the other
// accounts stand in the roles below. For each pair the table lists as refused, the request must
// answer that status with a sentence, show nothing of anyone's ciphertext, address or keys, and
// leave the database as it was. A route the service registers but the table does not list fails
// the test, so a new endpoint cannot arrive without its row.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <set>

#include "test_keys.h"
#include "test_server.h"

namespace orvelle::testing {
namespace {

// kNoToken and kWhoCount come last so that arrays can be sized and indexed by Who. kEmails has no
// entry for kNoToken, so it is one shorter.
enum Who {
  kOwner,            // Alice: owns the personal objects, the organization and the grants
  kAdmin,            // organization admin, not in the collection
  kMember,           // organization member, not in the collection
  kManager,          // organization member, collection manager
  kEditor,           // organization member, collection editor
  kViewer,           // organization member, collection viewer
  kFormerViewer,     // organization member whose collection access was taken away
  kContactWaiting,   // Alice's emergency contact whose request is still waiting
  kContactApproved,  // Alice's emergency contact whose wait is over
  kStranger,         // an account with no relation to Alice
  kNoToken,
  kWhoCount
};

// Caller names used in failure messages, in Who order.
const std::array<const char*, kWhoCount> kWhoNames = {"owner",
                                                      "admin",
                                                      "member",
                                                      "collection manager",
                                                      "editor",
                                                      "viewer",
                                                      "removed former viewer",
                                                      "emergency contact before approval",
                                                      "emergency contact after approval",
                                                      "stranger",
                                                      "no token"};

// Sign-up address for each caller that has an account, in Who order. Each one is also a secret
// that no refusal may show.
const std::array<const char*, kWhoCount - 1> kEmails = {
    "alice@example.com",    "admin@example.com",   "member@example.com", "manager@example.com",
    "editor@example.com",   "viewer@example.com",  "former@example.com", "waiting@example.com",
    "approved@example.com", "stranger@example.com"};

using Refusals = std::map<Who, unsigned>;

// Caller groups.
const std::vector<Who> kOrgMembers = {kAdmin, kMember, kManager, kEditor, kViewer, kFormerViewer};
// The organization members other than the admin. Alice, the owner, is in neither member list.
const std::vector<Who> kPlainMembers = {kMember, kManager, kEditor, kViewer, kFormerViewer};
// The accounts with no organization membership: both emergency contacts and the stranger.
const std::vector<Who> kOutsiders = {kContactWaiting, kContactApproved, kStranger};

// Takes base by value and returns it with each listed caller's status set, overwriting any earlier
// entry. This lets calls be nested so that later groups override earlier ones.
Refusals with(Refusals base, const std::vector<Who>& who, unsigned status) {
  for (Who w : who) base[w] = status;
  return base;
}

// Acts on the caller's own account: only a missing token is refused.
Refusals self() { return {{kNoToken, 401}}; }
// Open to anyone.
Refusals open_to_all() { return {}; }
// A personal object of Alice's: every other account is told it doesn't exist.
Refusals alices() {
  // Every account but Alice's gets 404 and a missing token keeps 401. The second list holds the
  // same callers as kOutsiders.
  return with(with(self(), kOrgMembers, 404), {kContactWaiting, kContactApproved, kStranger}, 404);
}
// Organization objects: outsiders get 404, members `members`, admins `admins`.
Refusals org(unsigned members, unsigned admins = 0) {
  // Passing 0 leaves a group allowed. For example, org(403) gives outsiders 404 and plain members
  // 403 and leaves the admin and Alice out of the map, while org(403, 403) also refuses the admin.
  Refusals r = with(self(), kOutsiders, 404);
  if (members) r = with(r, kPlainMembers, members);
  if (admins) r[kAdmin] = admins;
  return r;
}
// Collection objects: outsiders and members outside the collection get 404, admins outside it
// `admins`; inside, editors and viewers `below_manager` and viewers `viewers`.
Refusals collection(unsigned admins, unsigned below_manager = 0, unsigned viewers = 0) {
  // For example, collection(403, 403) gives outsiders, kMember and kFormerViewer 404, the admin
  // 403, and the editor and viewer 403; the collection manager and Alice stay allowed.
  Refusals r = with(self(), kOutsiders, 404);
  r = with(r, {kMember, kFormerViewer}, 404);
  if (admins) r[kAdmin] = admins;
  if (below_manager) r = with(r, {kEditor, kViewer}, below_manager);
  // Applied last, so for kViewer it overrides below_manager.
  if (viewers) r[kViewer] = viewers;
  return r;
}

// One endpoint to check: its method and its route pattern exactly as the service registers them,
// the status each refused caller must get, an optional body, and placeholder renames used by
// World::path.
struct Row {
  std::string method;
  std::string pattern;
  Refusals refused;
  // When unset, the test sends {} for methods that carry a body and nothing for GET and DELETE.
  std::optional<nlohmann::json> body = std::nullopt;
  // Path parameters that name something other than the world's default for that name.
  std::map<std::string, std::string> args = {};
};

// Builds the seeded data once through the live API and direct SQL. It holds each caller's token
// and user id by Who, the values substituted into path placeholders, and every text that must
// never appear in a refusal.
struct World {
  TestServer& s;
  std::array<std::string, kWhoCount> token;
  std::array<std::string, kWhoCount> user_id;
  std::map<std::string, std::string> ids;  // path parameter values by world key
  std::vector<std::string> secrets;        // text no refusal may contain

  explicit World(TestServer& server) : s(server) {
    // kNoToken has no account, so the loop stops before it. Each account gets a key pair, and its
    // address and wrapped private key are recorded as secrets.
    for (int w = 0; w < kNoToken; ++w) {
      token[w] = s.sign_up(kEmails[w]);
      give_key_pair(s, token[w]);
      user_id[w] = s.get("/api/auth/me", token[w]).json["id"];
      secrets.push_back(kEmails[w]);
      secrets.push_back(s.get("/api/auth/me", token[w]).json["wrapped_private_key"]);
    }
    secrets.push_back(shared_rsa_spki_b64());
    const std::string& alice = token[kOwner];

    auto item = s.create_item(alice);
    ids["item"] = item["id"];
    secrets.push_back(item["ciphertext"]);
    // A fixed prefix value for the breach-range route; no object is seeded for it.
    ids["prefix"] = "5BAA6";
    ids["vault"] = s.post("/api/vaults", {{"name", "Alice's"}}, alice).json["data"]["id"];
    // A second session of Alice's, for the session endpoints.
    s.login(kEmails[kOwner]);
    auto sessions = s.get("/api/sessions", alice).json["data"];
    for (const auto& session : sessions) {
      // A session without is_current counts as not current.
      if (!session.value("is_current", false)) ids["session"] = session["id"];
    }
    auto link = s.post("/api/vault/items/" + ids["item"] + "/share",
                       {{"ciphertext", sealed("shared")["ciphertext"]},
                        {"iv", sealed("shared")["iv"]},
                        {"one_time", false}},
                       alice);
    // The share routes take this uuid, not a numeric id.
    ids["share"] = link.json["data"]["uuid"];
    secrets.push_back(sealed("shared")["ciphertext"]);

    // Emergency grants: one waiting, one whose wait is over.
    for (Who contact : {kContactWaiting, kContactApproved}) {
      // The wrapped vault key of each grant is recorded as a secret.
      std::string wrap = rsa_wrap_stand_in(kEmails[contact]);
      secrets.push_back(wrap);
      auto grant =
          s.post("/api/emergency-access",
                 {{"contact_email", kEmails[contact]}, {"wrapped_vault_key", wrap}}, alice);
      std::string id = grant.json["data"]["id"];
      ids[contact == kContactWaiting ? "grant_waiting" : "grant_approved"] = id;
      // Both contacts request access, so both grants start waiting. The approved one then has
      // available_at moved to a time long past, so its wait counts as over.
      s.post("/api/emergency-access/" + id + "/request", {}, token[contact]);
      if (contact == kContactApproved) {
        s.db().execute("UPDATE emergency_grants SET available_at = ? WHERE id = ?",
                       {std::string("2000-01-01T00:00:00.000Z"), id});
      }
    }
    seed_organization();
  }

  // The organization is written straight into its tables: the matrix is about who may call
  // what, and the key work of setting one up through the client is tested elsewhere.
  void seed_organization() {
    // Writes the organization directly with SQL: members in each role, one default collection, an
    // item in that collection, a service account and an OAuth client. Their ids are recorded under
    // the names the table's placeholders use.
    const std::string org = "org-matrix";
    const std::string now = "2026-01-01T00:00:00.000Z";
    ids["orgId"] = org;
    auto& db = s.db();
    db.execute("INSERT INTO organizations (id, name, created_at, set_up_at) VALUES (?, ?, ?, ?)",
               {org, std::string("Matrix"), now, now});
    // The manager, editor, viewer and former viewer are all plain organization members; the
    // difference between them is their collection level below. The former viewer gets no
    // collection row, which is how removed access is represented.
    const std::map<Who, std::string> roles = {
        {kOwner, "owner"},   {kAdmin, "admin"},   {kMember, "member"},      {kManager, "member"},
        {kEditor, "member"}, {kViewer, "member"}, {kFormerViewer, "member"}};
    for (const auto& [who, role] : roles) {
      // The member row stores the whole sealed JSON, but only its ciphertext is listed as a
      // secret.
      std::string wrapped = sealed("org key for " + std::string(kEmails[who])).dump();
      secrets.push_back(sealed("org key for " + std::string(kEmails[who]))["ciphertext"]);
      db.execute(
          "INSERT INTO organization_members (organization_id, user_id, role, wrapped_vault_key, "
          "joined_at) VALUES (?, ?, ?, ?, ?)",
          {org, user_id[who], role, wrapped, now});
    }
    // A fixed numeric id, kept as text in ids for the path; the service account below reuses the
    // same number in its own table.
    const std::int64_t collection = 900001;
    ids["id_collection"] = std::to_string(collection);
    db.execute(
        "INSERT INTO collections (id, organization_id, name, is_default, created_at, updated_at) "
        "VALUES (?, ?, ?, 1, ?, ?)",
        {collection, org, std::string("Shared"), now, now});
    // Alice and the collection manager both hold manager level, which is why collection() leaves
    // them out of every refusal.
    const std::map<Who, std::string> levels = {
        {kOwner, "manager"}, {kManager, "manager"}, {kEditor, "editor"}, {kViewer, "viewer"}};
    for (const auto& [who, level] : levels) {
      std::string wrap = rsa_wrap_stand_in("collection key for " + std::string(kEmails[who]));
      secrets.push_back(wrap);
      db.execute(
          "INSERT INTO collection_members (collection_id, user_id, access_level, "
          "wrapped_collection_key, joined_at) VALUES (?, ?, ?, ?, ?)",
          {collection, user_id[who], level, wrap, now});
    }
    auto item = sealed("collection item");
    secrets.push_back(item["ciphertext"]);
    // The item belongs to Alice's user id but is tied to the organization through org_vault_id and
    // to the collection through collection_items.
    db.execute(
        "INSERT INTO items (id, user_id, type, ciphertext, iv, org_vault_id, created_at, "
        "updated_at) VALUES (?, ?, 'login', ?, ?, ?, ?, ?)",
        {std::string("org-item-matrix"), user_id[kOwner], item["ciphertext"].get<std::string>(),
         item["iv"].get<std::string>(), org, now, now});
    db.execute(
        "INSERT INTO collection_items (collection_id, item_id, wrapped_item_key, "
        "wrapped_item_key_iv, added_at) VALUES (?, ?, ?, ?, ?)",
        {collection, std::string("org-item-matrix"),
         sealed("item key")["ciphertext"].get<std::string>(),
         sealed("item key")["iv"].get<std::string>(), now});
    ids["org_item"] = "org-item-matrix";
    db.execute(
        "INSERT INTO service_accounts (id, organization_id, name, public_key, wrapped_private_key, "
        "wrapped_private_key_iv, api_key_hash, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {std::int64_t{900001}, org, std::string("CI"), shared_rsa_spki_b64(),
         sealed("sa key")["ciphertext"].get<std::string>(),
         sealed("sa key")["iv"].get<std::string>(), std::string(64, 'a'), now});
    ids["serviceAccountId"] = "900001";
    db.execute(
        "INSERT INTO collection_service_accounts (collection_id, service_account_id, "
        "access_level, wrapped_collection_key, added_at) VALUES (?, ?, 'viewer', ?, ?)",
        {collection, std::int64_t{900001}, rsa_wrap_stand_in("sa wrap"), now});
    db.execute(
        "INSERT INTO oauth_clients (id, organization_id, name, redirect_uris, client_id, "
        "client_secret_hash, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
        {std::string("oauth-matrix"), org, std::string("Deploy"),
         std::string("[\"https://ci.example.com/cb\"]"), std::string("client-matrix"),
         std::string(64, 'b'), now});
    ids["clientId"] = "oauth-matrix";
    // userId placeholders name the plain member, so the member-editing routes target an existing
    // member.
    ids["userId"] = user_id[kMember];
  }

  // Replaces each {name} with ids[args[name]] when the row renames it, else with ids[name]. For
  // example, /api/vault/items/{id} with args {id: item} becomes /api/vault/items/ followed by the
  // seeded item id.
  std::string path(const Row& row) const {
    std::string out;
    std::size_t at = 0;
    while (at < row.pattern.size()) {
      auto open = row.pattern.find('{', at);
      if (open == std::string::npos) {
        out += row.pattern.substr(at);
        break;
      }
      auto close = row.pattern.find('}', open);
      out += row.pattern.substr(at, open - at);
      std::string name = row.pattern.substr(open + 1, close - open - 1);
      auto arg = row.args.find(name);
      std::string key = arg != row.args.end() ? arg->second : name;
      auto id = ids.find(key);
      // An unknown placeholder throws, so the row fails loudly instead of sending a literal brace.
      if (id == ids.end()) throw std::runtime_error("no world value for {" + key + "}");
      out += id->second;
      at = close + 1;
    }
    return out;
  }
};

// Every row of every table but rate-limit events (refusals may be counted, by design) and the
// sessions' last-activity minute, as sorted text.
std::vector<std::string> snapshot(storage::Database& db) {
  // Table names come from the engine's own catalog: information_schema under PostgreSQL, and
  // otherwise sqlite_master without SQLite's internal tables.
  std::vector<std::string> tables;
  if (testing_postgres()) {
    for (const auto& r : db.query("SELECT table_name FROM information_schema.tables WHERE "
                                  "table_schema = current_schema() ORDER BY table_name"))
      tables.push_back(r.text(0));
  } else {
    for (const auto& r : db.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name "
                                  "NOT LIKE 'sqlite_%' ORDER BY name"))
      tables.push_back(r.text(0));
  }
  std::vector<std::string> out;
  for (const auto& table : tables) {
    if (table == "rate_limit_events") continue;
    std::vector<std::string> columns;
    // Columns are read in their declared order, so each row becomes one text of its values joined
    // by |.
    auto rows = testing_postgres()
                    ? db.query(
                          "SELECT column_name FROM information_schema.columns WHERE "
                          "table_schema = current_schema() AND table_name = ? "
                          "ORDER BY ordinal_position",
                          {table})
                    : db.query("SELECT name FROM pragma_table_info(?) ORDER BY cid", {table});
    std::string select;
    for (const auto& r : rows) {
      if (table == "sessions" && r.text(0) == "last_active_at") continue;
      if (!select.empty()) select += " || '|' || ";
      // Every value is cast to text so that values of any type can be joined. NULL shows as - so
      // that a change to or from NULL still alters the text.
      select += "COALESCE(CAST(" + r.text(0) + " AS TEXT), '-')";
    }
    // The concatenation returns a single text column, read with text(0) and prefixed with the
    // table name.
    for (const auto& r : db.query("SELECT " + select + " FROM " + table))
      out.push_back(table + ": " + r.text(0));
  }
  // Sorting makes the comparison independent of the order in which rows come back.
  std::sort(out.begin(), out.end());
  return out;
}

// A sealed payload built once at namespace scope and reused for the item and share bodies.
const nlohmann::json kSealed = sealed("matrix body");

// The table. Bodies are well formed, so that a refusal is about the caller, not the request.
std::vector<Row> table() {
  // wrap and org_keys supply well-formed key fields. bundle lists no members, no service accounts
  // and no items.
  const nlohmann::json wrap = rsa_wrap_stand_in("matrix");
  const nlohmann::json org_keys = {{"wrapped_vault_key", kSealed.dump()},
                                   {"default_collection_wrapped_key", wrap}};
  const nlohmann::json bundle = {{"members", nlohmann::json::array()},
                                 {"service_accounts", nlohmann::json::array()},
                                 {"items", nlohmann::json::array()}};
  nlohmann::json item_body = kSealed;
  item_body["type"] = "login";
  return {
      // Website and public pages.
      {"GET", "/", open_to_all()},
      {"GET", "/signup", open_to_all()},
      {"GET", "/signup.js", open_to_all()},
      {"GET", "/verify", open_to_all()},
      {"GET", "/vault/billing", open_to_all()},
      {"GET", "/breach/range/{prefix}", open_to_all(), std::nullopt, {{"prefix", "prefix"}}},
      {"GET", "/share/{uuid}", open_to_all(), std::nullopt, {{"uuid", "share"}}},
      {"GET", "/share-viewer.js", open_to_all()},
      {"GET", "/share-viewer.css", open_to_all()},
      {"GET", "/api/share/{uuid}", open_to_all(), std::nullopt, {{"uuid", "share"}}},
      {"POST", "/api/share/{uuid}/open", open_to_all(), std::nullopt, {{"uuid", "share"}}},
      // Signing in and up.
      {"POST", "/api/auth/register", open_to_all()},
      {"POST", "/api/auth/kdf-params", open_to_all()},
      {"POST", "/api/auth/login", open_to_all()},
      {"GET", "/api/auth/me", self()},
      {"POST", "/api/auth/logout", self()},
      {"POST", "/api/auth/resend-verification", self()},
      {"POST", "/api/auth/keypair", self()},
      {"GET", "/api/users/lookup-public-key", self()},
      // The caller's own account.
      {"POST", "/api/auth/change-password", self()},
      {"POST", "/api/auth/recovery/regenerate", self()},
      {"POST", "/api/auth/travel-mode", self()},
      {"GET", "/api/preferences", self()},
      {"PUT", "/api/preferences", self()},
      {"GET", "/api/account/deletion-request", self()},
      {"POST", "/api/account/deletion-request", self()},
      {"DELETE", "/api/account/deletion-request", self()},
      {"GET", "/api/sessions", self()},
      {"GET", "/api/sessions/previous", self()},
      {"DELETE", "/api/sessions/other", self()},
      {"DELETE", "/api/sessions/{id}", alices(), std::nullopt, {{"id", "session"}}},
      {"GET", "/api/passkeys", self()},
      {"POST", "/api/passkeys/register/options", self()},
      {"POST", "/api/passkeys/register", self()},
      {"DELETE", "/api/passkeys/{id}", self(), std::nullopt, {{"id", "item"}}},
      {"GET", "/api/vault/password-health/ai-plan", self()},
      {"POST", "/api/vault/password-health/ai-plan/generate", self()},
      {"GET", "/api/referrals", self()},
      {"GET", "/api/invitations", self()},
      {"POST", "/api/invitations", self()},
      // Personal items and vaults.
      {"GET", "/api/vault/items", self()},
      {"GET", "/api/vault/events", self()},
      {"POST", "/api/vault/items", self()},
      {"GET", "/api/vault/items/{id}", alices(), std::nullopt, {{"id", "item"}}},
      {"PUT", "/api/vault/items/{id}", alices(), kSealed, {{"id", "item"}}},
      {"PATCH", "/api/vault/items/{id}/archive", alices(), std::nullopt, {{"id", "item"}}},
      {"POST", "/api/vault/items/{id}/restore", alices(), std::nullopt, {{"id", "item"}}},
      {"DELETE", "/api/vault/items/{id}/force", alices(), std::nullopt, {{"id", "item"}}},
      {"DELETE",
       "/api/vault/items/{id}/vaults/{vaultId}",
       alices(),
       std::nullopt,
       {{"id", "item"}, {"vaultId", "vault"}}},
      {"POST",
       "/api/vault/items/{id}/share",
       alices(),
       nlohmann::json{
           {"ciphertext", kSealed["ciphertext"]}, {"iv", kSealed["iv"]}, {"one_time", false}},
       {{"id", "item"}}},
      {"DELETE", "/api/share/{uuid}", alices(), std::nullopt, {{"uuid", "share"}}},
      {"GET", "/api/vaults", self()},
      {"POST", "/api/vaults", self()},
      {"PUT", "/api/vaults/{id}", alices(), nlohmann::json{{"name", "Taken"}}, {{"id", "vault"}}},
      {"DELETE", "/api/vaults/{id}", alices(), std::nullopt, {{"id", "vault"}}},
      // Emergency access: the waiting grant for the contact's steps, the approved one for
      // reading, so both contacts meet both.
      {"GET", "/api/emergency-access", self()},
      {"POST", "/api/emergency-access", self()},
      {"DELETE",
       "/api/emergency-access/{id}",
       with(with(alices(), {kContactWaiting}, 403), {kContactApproved}, 404),
       std::nullopt,
       {{"id", "grant_waiting"}}},
      {"POST",
       "/api/emergency-access/{id}/request",
       [] {
         // Alice may not request access through her own grant, so she gets 403.
         auto r = alices();
         r[kOwner] = 403;
         r.erase(kContactApproved);  // already requested: 409, not a question of rights
         return r;
       }(),
       std::nullopt,
       {{"id", "grant_approved"}}},
      {"POST",
       "/api/emergency-access/{id}/deny",
       with(alices(), {kContactWaiting}, 403),
       std::nullopt,
       {{"id", "grant_waiting"}}},
      {"GET",
       "/api/emergency-access/{id}",
       [] {
         // On the waiting grant, its own contact and Alice get 403; the approved contact, who is
         // not on that grant, gets 404 like a stranger.
         auto r = with(alices(), {kContactWaiting}, 403);
         r[kOwner] = 403;
         return r;
       }(),
       std::nullopt,
       {{"id", "grant_waiting"}}},
      {"GET",
       "/api/emergency-access/{id}/items",
       [] {
         // Alice gets 403 for the items of her own grant. The approved contact, whose wait is
         // over, is removed from the map and so is not sent.
         auto r = alices();
         r[kOwner] = 403;
         r.erase(kContactApproved);
         return r;
       }(),
       std::nullopt,
       {{"id", "grant_approved"}}},
      // Organizations.
      {"GET", "/api/organizations", self()},
      {"POST", "/api/organizations", self()},
      {"POST", "/api/organizations/{orgId}/claim", org(409, 409), org_keys},
      {"GET", "/api/organizations/{orgId}", org(0)},
      {"PATCH", "/api/organizations/{orgId}", org(403), nlohmann::json{{"name", "Taken"}}},
      {"DELETE", "/api/organizations/{orgId}", org(403, 403)},
      {"GET", "/api/organizations/{orgId}/members", org(0)},
      {"POST", "/api/organizations/{orgId}/members", org(403),
       nlohmann::json{{"email", kEmails[kStranger]},
                      {"role", "member"},
                      {"wrapped_vault_key", kSealed.dump()},
                      {"invite_url", "orvelle://join-org/org-matrix?name=Matrix#key=x"}}},
      {"PATCH", "/api/organizations/{orgId}/members/{userId}", org(403),
       nlohmann::json{{"role", "admin"}}},
      {"DELETE", "/api/organizations/{orgId}/members/{userId}", org(403)},
      {"POST", "/api/organizations/{orgId}/leave", with(self(), kOutsiders, 404)},
      {"POST", "/api/organizations/{orgId}/transfer-ownership", org(403, 403),
       nlohmann::json{{"user_id", "x"}}},
      {"GET", "/api/organizations/{orgId}/service-accounts", org(403)},
      {"POST", "/api/organizations/{orgId}/service-accounts", org(403)},
      {"DELETE", "/api/organizations/{orgId}/service-accounts/{serviceAccountId}", org(403)},
      {"GET", "/api/organizations/{orgId}/oauth-clients", org(403)},
      {"POST", "/api/organizations/{orgId}/oauth-clients", org(403)},
      {"DELETE", "/api/organizations/{orgId}/oauth-clients/{clientId}", org(403)},
      // Collections.
      {"GET", "/api/organizations/{orgId}/collections", org(0)},
      {"POST", "/api/organizations/{orgId}/collections", org(403),
       nlohmann::json{{"name", "New"}, {"wrapped_collection_key", wrap}}},
      {"GET", "/api/collections/{id}", collection(0), std::nullopt, {{"id", "id_collection"}}},
      {"PATCH",
       "/api/collections/{id}",
       collection(403, 403),
       nlohmann::json{{"name", "Taken"}},
       {{"id", "id_collection"}}},
      {"DELETE",
       "/api/collections/{id}",
       collection(403, 403),
       std::nullopt,
       {{"id", "id_collection"}}},
      {"GET",
       "/api/collections/{id}/items",
       collection(403),
       std::nullopt,
       {{"id", "id_collection"}}},
      {"POST",
       "/api/collections/{id}/rotate-key",
       collection(403, 403),
       bundle,
       {{"id", "id_collection"}}},
      {"GET",
       "/api/collections/{id}/members",
       collection(403),
       std::nullopt,
       {{"id", "id_collection"}}},
      {"POST",
       "/api/collections/{id}/members",
       collection(403, 403),
       nlohmann::json{
           {"user_id", "x"}, {"access_level", "viewer"}, {"wrapped_collection_key", wrap}},
       {{"id", "id_collection"}}},
      {"PATCH",
       "/api/collections/{id}/members/{userId}",
       collection(403, 403),
       nlohmann::json{{"access_level", "editor"}},
       {{"id", "id_collection"}}},
      {"DELETE",
       "/api/collections/{id}/members/{userId}",
       collection(403, 403),
       bundle,
       {{"id", "id_collection"}}},
      {"GET",
       "/api/collections/{id}/service-accounts",
       collection(403),
       std::nullopt,
       {{"id", "id_collection"}}},
      {"POST",
       "/api/collections/{id}/service-accounts",
       collection(403, 403),
       nlohmann::json{{"service_account_id", 900001},
                      {"access_level", "viewer"},
                      {"wrapped_collection_key", wrap}},
       {{"id", "id_collection"}}},
      {"PATCH",
       "/api/collections/{id}/service-accounts/{serviceAccountId}",
       collection(403, 403),
       nlohmann::json{{"access_level", "editor"}},
       {{"id", "id_collection"}}},
      {"DELETE",
       "/api/collections/{id}/service-accounts/{serviceAccountId}",
       collection(403, 403),
       bundle,
       {{"id", "id_collection"}}},
  };
}

TEST(AuthorizationMatrix, EveryEndpointRefusesEveryCallerItMust) {
  TestServer server;
  World world(server);
  auto rows = table();

  // Every registered route has a row; rows for routes not (yet) registered are skipped.
  std::set<std::pair<std::string, std::string>> listed;
  // A served route without a row fails the test; a row whose route is not served is skipped below.
  for (const auto& row : rows) listed.insert({row.method, row.pattern});
  std::set<std::pair<std::string, std::string>> registered;
  for (const auto& route : server.service().routes()) {
    registered.insert({route.method, route.pattern});
    EXPECT_TRUE(listed.count({route.method, route.pattern}))
        << route.method << " " << route.pattern << " is served but has no row in the matrix";
  }

  int pairs = 0;
  int endpoints = 0;
  for (const auto& row : rows) {
    // Rows for routes that are not registered are neither sent nor counted.
    if (!registered.count({row.method, row.pattern})) continue;
    ++endpoints;
    std::string target = world.path(row);
    // Taken before this row's refused calls and compared after all of them.
    auto before = snapshot(server.db());
    // Only the callers listed as refused are sent; callers missing from the map are meant to be
    // allowed and are not exercised here.
    for (const auto& [who, status] : row.refused) {
      // A row without a body sends {} for methods that carry one and nothing for GET and DELETE.
      auto body = row.body ? std::optional<std::string>(row.body->dump())
                           : (row.method == "GET" || row.method == "DELETE"
                                  ? std::nullopt
                                  : std::optional<std::string>("{}"));
      auto reply =
          server.request(row.method, target, body, who == kNoToken ? "" : world.token[who]);
      std::string pair = row.method + " " + row.pattern + " as " + kWhoNames[who];
      EXPECT_EQ(reply.status, status) << pair << ": " << reply.body;
      // Every refusal must carry a message.
      EXPECT_FALSE(reply.message().empty()) << pair;
      // No refusal body may contain any secret collected while seeding.
      for (const auto& secret : world.secrets) {
        EXPECT_EQ(reply.body.find(secret), std::string::npos) << pair << " shows " << secret;
      }
      ++pairs;
    }
    // Checked once per row, so a write by any one of its refused callers fails that row.
    EXPECT_EQ(snapshot(server.db()), before)
        << row.method << " " << row.pattern << " changed the database while refusing";
  }
  // Reports how much the matrix covered, for the test log.
  std::cout << "authorization matrix: " << pairs << " refused endpoint x caller pairs over "
            << endpoints << " endpoints (" << registered.size() << " routes registered)\n";
}

}  // namespace
}  // namespace orvelle::testing
