// Referral codes and links, sign-up with a code, and invitations by e-mail with their rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "test_server.h"
#include "util/time_format.h"

namespace orvelle::testing {
namespace {

// Builds the same body for every account. The ref field is added whenever the optional holds a
// value, so an empty string is still sent.
Reply register_account(TestServer& server, const std::string& email,
                       const std::optional<std::string>& ref = std::nullopt) {
  nlohmann::json body = {{"email", email},
                         {"salt", "salt of " + email},
                         {"kdf_iterations", 600000},
                         {"auth_key_hash", auth_key_for(email)}};
  if (ref) body["ref"] = *ref;
  return server.post("/api/auth/register", body);
}

TEST(Referrals, AStableCodeAndLinkCountWhoSignedUpThroughIt) {
  TestServer server;
  auto alice = server.sign_up("alice@example.com");
  auto info = server.get("/api/referrals", alice);
  ASSERT_EQ(info.status, 200u) << info.body;
  auto data = info.json["data"];
  std::string code = data["referral_code"];
  // The code is 8 characters, and the link is the configured public URL plus /signup?ref= and the
  // code.
  EXPECT_EQ(code.size(), 8u);
  EXPECT_EQ(data["referral_link"], server.config().public_url + "/signup?ref=" + code);
  EXPECT_EQ(data["required_active_paid_referrals"], 3);
  EXPECT_EQ(data["active_paid_referrals"], 0);
  EXPECT_EQ(data["has_referral_reward"], false);
  EXPECT_EQ(data["referred_users"], nlohmann::json::array());
  // Fetching again returns the same code, and a second account gets a different one.
  EXPECT_EQ(server.get("/api/referrals", alice).json["data"]["referral_code"], code);
  auto bob = server.sign_up("bob@example.com");
  EXPECT_NE(server.get("/api/referrals", bob).json["data"]["referral_code"], code);

  struct Case {
    std::string email;
    std::optional<std::string> ref;
    bool counts;
  };
  std::string lower = code;
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
  // Only the exact code and its lower-case form credit Alice. Unknown or malformed codes and an
  // absent ref must still register with 201.
  const Case cases[] = {
      {"carol@example.com", code, true},
      {"dave@example.com", lower, true},                     // typed in lower case
      {"erin@example.com", std::string("ZZZZZZZZ"), false},  // unknown: signs up all the same
      {"frank@example.com", std::string("'; DROP"), false},
      {"grace@example.com", std::nullopt, false},
  };
  for (const auto& c : cases) {
    auto reply = register_account(server, c.email, c.ref);
    EXPECT_EQ(reply.status, 201u) << c.email << " " << reply.body;
  }
  // An empty ref string is accepted like no ref.
  EXPECT_EQ(register_account(server, "heidi@example.com", std::string()).status, 201u);
  auto wrong_type = server.post("/api/auth/register", {{"email", "ivan@example.com"},
                                                       {"salt", "s"},
                                                       {"kdf_iterations", 600000},
                                                       {"auth_key_hash", auth_key_for("i")},
                                                       {"ref", 5}});
  // A ref that is a number rather than a string is rejected with 422.
  EXPECT_EQ(wrong_type.status, 422u);

  // Only Carol and Dave are listed. Each entry has a joined_at string and is not yet an active
  // paid referral.
  auto referred = server.get("/api/referrals", alice).json["data"]["referred_users"];
  std::set<std::string> emails;
  for (const auto& r : referred) {
    emails.insert(r["email"]);
    EXPECT_TRUE(r["joined_at"].is_string());
    EXPECT_EQ(r["is_active_paid"], false);
  }
  EXPECT_EQ(emails, (std::set<std::string>{"carol@example.com", "dave@example.com"}));
  EXPECT_EQ(server.get("/api/referrals", bob).json["data"]["referred_users"].size(), 0u);
}

// server is declared before alice so that it is built first. The initializer of alice calls
// sign_up on it, and reordering the two fields would use an unbuilt server.
class Invitations : public ::testing::Test {
 protected:
  TestServer server;
  std::string alice = server.sign_up("alice@example.com");

  Reply invite(const std::string& email, const std::string& token) {
    return server.post("/api/invitations", {{"email", email}}, token);
  }
  // Counts the rows straight from the database, so a refused request can be shown to have stored
  // nothing.
  std::int64_t stored() {
    return server.db().query_one("SELECT COUNT(*) FROM invitations")->integer(0);
  }
};

TEST_F(Invitations, SentToTheOutboxWithTheReferralLinkAndListedWithTheirStatus) {
  // Surrounding spaces are trimmed and the address is lower-cased. Expiry is 14 days ahead: 14 ×
  // 24 = 336 hours, within one hour.
  auto sent = invite("  New.Person@Example.org ", alice);
  ASSERT_EQ(sent.status, 201u) << sent.body;
  auto data = sent.json["data"];
  EXPECT_EQ(data["email"], "new.person@example.org");
  EXPECT_EQ(data["status"], "pending");
  auto expires = parse_timestamp(data["expires_at"].get<std::string>());
  ASSERT_TRUE(expires);
  auto days = std::chrono::duration_cast<std::chrono::hours>(*expires - server.clock().now());
  EXPECT_NEAR(days.count(), 14 * 24, 1);

  std::string code = server.get("/api/referrals", alice).json["data"]["referral_code"];
  // The outbox mail must name the recipient and the inviter, and carry the inviter's referral
  // link.
  std::string mail = server.outbox();
  EXPECT_NE(mail.find("new.person@example.org"), std::string::npos);
  EXPECT_NE(mail.find("alice@example.com invited you"), std::string::npos);
  EXPECT_NE(mail.find("/signup?ref=" + code), std::string::npos);

  auto list = server.get("/api/invitations", alice).json["data"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], data["id"]);
  EXPECT_EQ(list[0]["status"], "pending");
  EXPECT_EQ(server.get("/api/invitations", server.sign_up("bob@example.com")).json["data"].size(),
            0u);

  // After 14 days the invitation has expired, and the address may be invited again.
  server.clock().advance(std::chrono::hours(24 * 14 + 1));
  // 14 days and one hour later the status reads "expired", and the same address can be invited
  // again.
  EXPECT_EQ(server.get("/api/invitations", alice).json["data"][0]["status"], "expired");
  EXPECT_EQ(invite("new.person@example.org", alice).status, 201u);
}

TEST_F(Invitations, TheAddressSigningUpAcceptsThemAndCountsAsReferred) {
  auto bob = server.sign_up("bob@example.com");
  ASSERT_EQ(invite("newcomer@example.org", alice).status, 201u);
  // The minute apart makes Alice's invitation the earlier one. The mixed-case sign-up must still
  // match both invitations.
  server.clock().advance(std::chrono::minutes(1));
  ASSERT_EQ(invite("newcomer@example.org", bob).status, 201u);
  ASSERT_EQ(register_account(server, "NewComer@example.org").status, 201u);

  for (const auto& token : {alice, bob}) {
    EXPECT_EQ(server.get("/api/invitations", token).json["data"][0]["status"], "accepted");
  }
  // Without a code, the first to invite them is credited.
  EXPECT_EQ(server.get("/api/referrals", alice).json["data"]["referred_users"].size(), 1u);
  // Bob's invitation is accepted too, but he is not credited.
  EXPECT_EQ(server.get("/api/referrals", bob).json["data"]["referred_users"].size(), 0u);
  // Now they have an account: no more invitations to them.
  EXPECT_EQ(invite("newcomer@example.org", alice).status, 409u);
}

TEST_F(Invitations, RefusedWithAReasonAndNothingStored) {
  ASSERT_EQ(invite("pending@example.org", alice).status, 201u);
  // This account is created with false as its second argument. Its token must be refused with 403
  // before the address is even checked.
  server.add_account("unverified@example.com", false);
  auto unverified = server.login("unverified@example.com");
  server.add_account("member@example.com");

  struct Case {
    std::string email;
    std::string token;
    unsigned status;
  };
  // Each refusal must carry a message, and the invitation count must stay as it was before the
  // loop.
  const Case cases[] = {
      {"friend@example.org", unverified, 403u}, {"not an address", alice, 422u}, {"", alice, 422u},
      {"ALICE@example.com", alice, 422u},    // yourself
      {"member@example.com", alice, 409u},   // has an account
      {"Pending@example.org", alice, 409u},  // one pending invitation per address
  };
  auto before = stored();
  for (const auto& c : cases) {
    auto reply = invite(c.email, c.token);
    EXPECT_EQ(reply.status, c.status) << c.email << " " << reply.body;
    EXPECT_FALSE(reply.message().empty());
  }
  EXPECT_EQ(stored(), before);
}

// 19 invitations go out at once and the 20th twelve hours later, so the 21st is refused. Twelve
// hours and a minute further on, the first 19 are over 24 hours old and only the 20th still
// counts, so sending resumes.
TEST_F(Invitations, AtMostTwentyADay) {
  for (int i = 1; i <= 19; ++i)
    ASSERT_EQ(invite(std::to_string(i) + "@x.example", alice).status, 201u);
  server.clock().advance(std::chrono::hours(12));
  ASSERT_EQ(invite("20@x.example", alice).status, 201u);
  auto refused = invite("21@x.example", alice);
  EXPECT_EQ(refused.status, 429u);
  EXPECT_EQ(refused.message(), "You can send at most 20 invitations a day. Try again tomorrow.");
  EXPECT_EQ(stored(), 20);
  // Others are not held back by Alice's count.
  EXPECT_EQ(invite("21@x.example", server.sign_up("bob@example.com")).status, 201u);
  // A day after the first 19 went out, 19 more are allowed.
  server.clock().advance(std::chrono::hours(12) + std::chrono::minutes(1));
  EXPECT_EQ(invite("22@x.example", alice).status, 201u);
}

}  // namespace
}  // namespace orvelle::testing
