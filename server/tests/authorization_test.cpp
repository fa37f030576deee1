// A second account replaying the first account's identifiers gets 404, learns nothing and
// changes nothing.
#include <gtest/gtest.h>

#include "test_server.h"

namespace orvelle::testing {
namespace {

// Alice's item, a named vault, her first listed vault and her first listed session are collected,
// plus one item of Bob's; every object endpoint is then replayed with Bob's token against those
// identifiers.
TEST(Authorization, AnotherAccountsIdentifiersAnswer404OnEveryObjectEndpoint) {
  TestServer server;
  auto alice = server.sign_up("alice@example.com");
  auto bob = server.sign_up("bob@example.com");

  auto alice_item = server.create_item(alice);
  std::string item = alice_item["id"];
  std::string vault = server.post("/api/vaults", {{"name", "Alice's"}}, alice).json["data"]["id"];
  std::string alice_default = server.get("/api/vaults", alice).json["data"][0]["id"];
  std::string alice_session = server.get("/api/sessions", alice).json["data"][0]["id"];
  std::string bob_item = server.create_item(bob)["id"];

  // Captures Alice's full item and vault listings but only her session count; comparing it after
  // the loop shows that none of Bob's requests wrote anything.
  auto snapshot = [&] {
    return nlohmann::json{{"items", server.get("/api/vault/items", alice).json},
                          {"vaults", server.get("/api/vaults", alice).json},
                          {"sessions", server.get("/api/sessions", alice).json["data"].size()}};
  };
  auto before = snapshot();

  struct Case {
    std::string method;
    std::string target;
    std::optional<nlohmann::json> body;
  };
  // The second unlink case pairs Bob's own item with Alice's vault, so one foreign identifier in a
  // path is enough for a 404.
  const Case cases[] = {
      {"GET", "/api/vault/items/" + item, std::nullopt},
      {"PUT", "/api/vault/items/" + item, sealed("bob was here")},
      {"PATCH", "/api/vault/items/" + item + "/archive", std::nullopt},
      {"POST", "/api/vault/items/" + item + "/restore", std::nullopt},
      {"DELETE", "/api/vault/items/" + item + "/force", std::nullopt},
      {"DELETE", "/api/vault/items/" + item + "/vaults/" + alice_default, std::nullopt},
      {"DELETE", "/api/vault/items/" + bob_item + "/vaults/" + alice_default, std::nullopt},
      {"PUT", "/api/vaults/" + vault, nlohmann::json{{"name", "Bob's now"}}},
      {"DELETE", "/api/vaults/" + vault, std::nullopt},
      {"DELETE", "/api/sessions/" + alice_session, std::nullopt},
  };
  for (const auto& c : cases) {
    // A body is serialized only for the cases that carry one.
    auto reply =
        server.request(c.method, c.target,
                       c.body ? std::optional<std::string>(c.body->dump()) : std::nullopt, bob);
    // 404 rather than 403, so the reply does not confirm that the object exists.
    EXPECT_EQ(reply.status, 404u) << c.method << " " << c.target << " " << reply.body;
    EXPECT_FALSE(reply.message().empty());
    // The reply must carry a message, yet neither Alice's ciphertext nor the lower-case text
    // "alice" (as in her sign-up email), since find is case-sensitive.
    EXPECT_EQ(reply.body.find(alice_item["ciphertext"].get<std::string>()), std::string::npos);
    EXPECT_EQ(reply.body.find("alice"), std::string::npos);
  }
  EXPECT_EQ(snapshot(), before);
  // Bob's own listings never show Alice's objects.
  auto bob_items = server.get("/api/vault/items", bob).json["data"];
  // Bob never made a vault or a second login, so each count of one is what sign-up itself created.
  ASSERT_EQ(bob_items.size(), 1u);
  EXPECT_EQ(bob_items[0]["id"], bob_item);
  EXPECT_EQ(server.get("/api/vaults", bob).json["data"].size(), 1u);
  EXPECT_EQ(server.get("/api/sessions", bob).json["data"].size(), 1u);
}

}  // namespace
}  // namespace orvelle::testing
