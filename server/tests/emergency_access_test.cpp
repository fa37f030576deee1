// Emergency access: an owner names a contact, the contact asks, the wait runs out, and only then
// does the contact get the wrapped key and the owner's personal items.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "test_keys.h"
#include "test_server.h"

namespace orvelle::testing {
namespace {

using std::chrono::hours;
using std::chrono::minutes;

// Two signed-up users who both have key pairs; in add, alice is always the owner. Each test builds
// its own World and server, so no state carries over between tests.
struct World {
  TestServer server;
  std::string alice, dave;
  World() {
    alice = server.sign_up("alice@example.com");
    dave = server.sign_up("dave@example.com");
    give_key_pair(server, alice);
    give_key_pair(server, dave);
  }
  // The wrapped key is built from the email exactly as passed. extra is merged in with update, so
  // it can add fields such as wait_hours or replace the defaults.
  Reply add(const std::string& email, nlohmann::json extra = nlohmann::json::object()) {
    nlohmann::json body = {{"contact_email", email},
                           {"wrapped_vault_key", rsa_wrap_stand_in(email)}};
    body.update(extra);
    return server.post("/api/emergency-access", body, alice);
  }
  // The reply carries two arrays: granted lists the grants the caller made, and granted_to_me
  // lists the grants naming the caller.
  nlohmann::json list(const std::string& token) {
    return server.get("/api/emergency-access", token).json;
  }
};

TEST(EmergencyAccess, RequestWaitApprovalAndRemovalInOrder) {
  World w;
  auto& s = w.server;
  // Alice gets a live item, an archived one and one in the trash, and Dave gets one of his own.
  // Only the first two may reach Dave later.
  auto personal = s.create_item(w.alice);
  auto archived = s.create_item(w.alice, "note");
  s.request("PATCH", "/api/vault/items/" + archived["id"].get<std::string>() + "/archive",
            std::nullopt, w.alice);
  auto trashed = s.create_item(w.alice, "card");
  // Retention is what moves items to the trash; put one there directly.
  s.db().execute("UPDATE items SET deleted_at = created_at WHERE id = ?",
                 {trashed["id"].get<std::string>()});
  s.create_item(w.dave);  // the contact's own items never mix in

  // The email has spaces and mixed case but still matches dave's account, and the listing shows it
  // trimmed and lowercased.
  auto added = w.add(" Dave@Example.com ", {{"wait_hours", 24}});
  ASSERT_EQ(added.status, 201u) << added.body;
  std::string id = added.json["data"]["id"];
  EXPECT_EQ(added.json["data"]["status"], "active");

  // Both sides list the grant; neither list carries the wrapped key.
  auto mine = w.list(w.alice);
  ASSERT_EQ(mine["granted"].size(), 1u);
  EXPECT_EQ(mine["granted"][0]["grantee_email"], "dave@example.com");
  EXPECT_EQ(mine["granted"][0]["wait_hours"], 24);
  // There is no available_at until the contact makes a request.
  EXPECT_FALSE(mine["granted"][0].contains("available_at"));
  EXPECT_TRUE(mine["granted_to_me"].empty());
  auto theirs = w.list(w.dave);
  ASSERT_EQ(theirs["granted_to_me"].size(), 1u);
  EXPECT_EQ(theirs["granted_to_me"][0]["owner_email"], "alice@example.com");
  // The raw list body must not contain the wrapped key's text anywhere.
  EXPECT_EQ(s.get("/api/emergency-access", w.dave).body.find("wrap:"), std::string::npos);

  auto key = [&] { return s.get("/api/emergency-access/" + id, w.dave); };
  auto items = [&] { return s.get("/api/emergency-access/" + id + "/items", w.dave); };
  // Before any request, both the key and the items are refused with 403 rather than 404, because
  // the grant is visible to the contact.
  EXPECT_EQ(key().status, 403u);
  EXPECT_EQ(key().message(), "Access hasn't been approved yet.");
  EXPECT_EQ(items().status, 403u);

  // The request starts the wait and notifies the owner.
  auto requested = s.post("/api/emergency-access/" + id + "/request", {}, w.dave);
  ASSERT_EQ(requested.status, 200u) << requested.body;
  auto outbox = s.outbox();
  EXPECT_NE(outbox.find("To: alice@example.com"), std::string::npos);
  EXPECT_NE(outbox.find("dave@example.com asked for emergency access"), std::string::npos);
  auto grant = w.list(w.alice)["granted"][0];
  EXPECT_EQ(grant["status"], "requested");
  EXPECT_EQ(grant["available_at"], requested.json["data"]["available_at"]);
  // A second request while one is pending is a conflict.
  EXPECT_EQ(s.post("/api/emergency-access/" + id + "/request", {}, w.dave).status, 409u);

  // One minute short of the 24-hour wait, the key is still refused. The status is worked out from
  // the clock when read, so no call is needed to move it on.
  s.clock().advance(hours(24) - minutes(1));
  EXPECT_EQ(key().status, 403u);
  EXPECT_EQ(w.list(w.dave)["granted_to_me"][0]["status"], "requested");

  // Exactly 24 hours after the request, both sides see the grant as approved with no action by
  // anyone.
  s.clock().advance(minutes(1));
  EXPECT_EQ(w.list(w.dave)["granted_to_me"][0]["status"], "approved");
  EXPECT_EQ(w.list(w.alice)["granted"][0]["status"], "approved");
  auto released = key();
  ASSERT_EQ(released.status, 200u) << released.body;
  // The key comes back exactly as it was submitted for the padded email, not rebuilt from the
  // trimmed address.
  EXPECT_EQ(released.json["data"]["wrapped_vault_key"], rsa_wrap_stand_in(" Dave@Example.com "));
  auto opened = items();
  ASSERT_EQ(opened.status, 200u);
  // Live and archived personal items, newest first; nothing from the trash or the contact.
  ASSERT_EQ(opened.json["data"].size(), 2u);
  // The archived item was created after the personal one, so it is listed first.
  EXPECT_EQ(opened.json["data"][0]["id"], archived["id"]);
  EXPECT_EQ(opened.json["data"][1]["id"], personal["id"]);
  EXPECT_EQ(opened.json["data"][1]["ciphertext"], personal["ciphertext"]);
  // Once approved, a further request is still a conflict.
  EXPECT_EQ(s.post("/api/emergency-access/" + id + "/request", {}, w.dave).status, 409u);

  // Travel mode hides the owner's personal items from the contact too.
  s.post("/api/auth/travel-mode", {{"enabled", true}}, w.alice);
  // While travel mode is on, the item list is empty even though the grant is approved.
  EXPECT_TRUE(items().json["data"].empty());
  s.post("/api/auth/travel-mode", {{"enabled", false}}, w.alice);

  // Removal ends it at once; the contact learns only that there is no such grant.
  EXPECT_EQ(s.del("/api/emergency-access/" + id, w.alice).status, 204u);
  // After removal, the contact gets 404 rather than 403.
  EXPECT_EQ(key().status, 404u);
  EXPECT_EQ(items().status, 404u);
  EXPECT_TRUE(w.list(w.dave)["granted_to_me"].empty());
  // The owner may name the same contact again afterwards.
  EXPECT_EQ(w.add("dave@example.com").json["data"]["wait_hours"], 72);
}

// The wait is 168 hours. Denial is refused before any request and is refused for the contact, but
// it works for the owner even after the wait has ended.
TEST(EmergencyAccess, TheOwnerDeniesDuringTheWaitOrAfterIt) {
  World w;
  auto& s = w.server;
  std::string id = w.add("dave@example.com", {{"wait_hours", 168}}).json["data"]["id"];
  auto deny = [&](const std::string& token) {
    return s.post("/api/emergency-access/" + id + "/deny", {}, token);
  };
  EXPECT_EQ(deny(w.alice).status, 409u);  // nothing requested yet
  EXPECT_EQ(deny(w.dave).status, 403u);   // the contact can't deny
  ASSERT_EQ(s.post("/api/emergency-access/" + id + "/request", {}, w.dave).status, 200u);
  s.clock().advance(hours(168));
  ASSERT_EQ(s.get("/api/emergency-access/" + id, w.dave).status, 200u);

  EXPECT_EQ(deny(w.alice).status, 204u);
  // Denying twice gives 204 both times, so repeating a denial is harmless.
  EXPECT_EQ(deny(w.alice).status, 204u);
  auto grant = w.list(w.dave)["granted_to_me"][0];
  EXPECT_EQ(grant["status"], "denied");
  // A denied grant drops available_at, as an unrequested one has none.
  EXPECT_FALSE(grant.contains("available_at"));
  auto refused = s.get("/api/emergency-access/" + id + "/items", w.dave);
  EXPECT_EQ(refused.status, 403u);
  EXPECT_EQ(refused.message(), "The owner denied your request for access.");
  // A denial is final, and the contact cannot ask again.
  EXPECT_EQ(s.post("/api/emergency-access/" + id + "/request", {}, w.dave).status, 409u);
}

// Each case starts from a valid wrapped key and overrides fields with its own body. Every case
// must be refused with its exact message and leave no grant behind.
TEST(EmergencyAccess, AddingAContactRefusesWhatCouldNeverWork) {
  World w;
  auto& s = w.server;
  // This account exists but never gets a key pair, so it is refused the same way as an address
  // with no account.
  auto nokey = s.sign_up("nokey@example.com");
  (void)nokey;
  struct Case {
    nlohmann::json body;
    unsigned status;
    std::string message;
  };
  const Case cases[] = {
      {{{"contact_email", "alice@example.com"}},
       422,
       "You can't name yourself as your own emergency contact."},
      {{{"contact_email", "nobody@example.com"}},
       422,
       "No account with a key pair uses this email address."},
      {{{"contact_email", "nokey@example.com"}},
       422,
       "No account with a key pair uses this email address."},
      {{{"contact_email", "  "}}, 422, "Enter an email address."},
      {{{"contact_email", "dave@example.com"}, {"wait_hours", 48}},
       422,
       "The wait period must be 24, 72, 168 or 336 hours."},
      {{{"contact_email", "dave@example.com"}, {"wrapped_vault_key", "c2hvcnQ="}},
       422,
       "The wrapped vault key must be 256 bytes of RSA-OAEP output in base64."},
  };
  for (const auto& c : cases) {
    nlohmann::json body = {{"wrapped_vault_key", rsa_wrap_stand_in("x")}};
    body.update(c.body);
    auto reply = s.post("/api/emergency-access", body, w.alice);
    EXPECT_EQ(reply.status, c.status) << body.dump();
    EXPECT_EQ(reply.message(), c.message) << body.dump();
  }
  EXPECT_TRUE(w.list(w.alice)["granted"].empty());

  ASSERT_EQ(w.add("dave@example.com").status, 201u);
  // The same contact in different case is a duplicate.
  auto again = w.add("DAVE@example.com");
  EXPECT_EQ(again.status, 409u);
  EXPECT_EQ(again.message(), "This person is already one of your emergency contacts.");
  // Naming each other both ways is two grants, not a duplicate.
  auto back = s.post(
      "/api/emergency-access",
      {{"contact_email", "alice@example.com"}, {"wrapped_vault_key", rsa_wrap_stand_in("back")}},
      w.dave);
  // Dave naming alice is a separate grant with a separate owner.
  EXPECT_EQ(back.status, 201u) << back.body;
}

TEST(EmergencyAccess, EachSideMayOnlyTakeItsOwnSteps) {
  World w;
  auto& s = w.server;
  auto eve = s.sign_up("eve@example.com");
  std::string id = w.add("dave@example.com").json["data"]["id"];
  // The owner neither requests nor reads through the grant; the contact doesn't remove it.
  EXPECT_EQ(s.post("/api/emergency-access/" + id + "/request", {}, w.alice).status, 403u);
  EXPECT_EQ(s.get("/api/emergency-access/" + id, w.alice).status, 403u);
  EXPECT_EQ(s.del("/api/emergency-access/" + id, w.dave).status, 403u);
  // A stranger can't tell the grant exists.
  for (const auto& [method, path] :
       std::vector<std::pair<std::string, std::string>>{{"GET", ""},
                                                        {"GET", "/items"},
                                                        {"POST", "/request"},
                                                        {"POST", "/deny"},
                                                        {"DELETE", ""}}) {
    // POST requests send an empty JSON object, and the others send no body. Every route answers
    // the stranger with the same 404 and message, so the reply does not reveal whether the grant
    // exists.
    auto reply = s.request(method, "/api/emergency-access/" + id + path,
                           method == "POST" ? std::optional<std::string>("{}") : std::nullopt, eve);
    EXPECT_EQ(reply.status, 404u) << method << path;
    EXPECT_EQ(reply.message(), "This emergency access grant doesn't exist.");
  }
  // None of the refused calls changed the grant's status.
  EXPECT_EQ(w.list(w.dave)["granted_to_me"][0]["status"], "active");
}

TEST(EmergencyAccess, ARequestWhoseNoticeCannotBeWrittenIsNotMade) {
  World w;
  std::string id = w.add("dave@example.com").json["data"]["id"];
  // The outbox becomes a directory: the notice cannot be appended.
  std::filesystem::remove(w.server.outbox_path());
  std::filesystem::create_directory(w.server.outbox_path());
  auto reply = w.server.post("/api/emergency-access/" + id + "/request", {}, w.dave);
  EXPECT_EQ(reply.status, 503u);
  EXPECT_EQ(reply.message(),
            "The owner couldn't be notified, so your request wasn't sent. Try again in a moment.");
  // The grant is still active, so a request is recorded only when its notice has been written.
  EXPECT_EQ(w.list(w.alice)["granted"][0]["status"], "active");
}

}  // namespace
}  // namespace orvelle::testing
