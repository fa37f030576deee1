// The password-health action plan: the rule-based writer and the endpoints' status.
#include <gtest/gtest.h>

#include "service/security/plan_writer.h"
#include "test_server.h"

namespace orvelle::testing {
namespace {

// The facts add up to 4 live items (3 logins, 1 note), and the numbered prefixes pin the order of
// the steps: a missing recovery key first, then shared websites, then items older than 180 days,
// then logins without a website.
TEST(PlanWriter, PutsTheMostImportantStepsFirstInPlainLanguage) {
  PlanFacts facts;
  facts.live_by_type = {{"login", 3}, {"note", 1}};
  facts.has_recovery_key = false;
  facts.not_updated_in_180_days = 2;
  facts.repeated_websites = {{"bank.example", 2}};
  facts.logins_without_website = 1;
  std::string plan = write_plan(facts);
  EXPECT_NE(plan.find("Your vault holds 4 items: Login (3), Secure Note (1)."), std::string::npos)
      << plan;
  auto recovery = plan.find("1. Set up a recovery key");
  auto websites = plan.find("2. Check logins that share a website: bank.example (2 items)");
  auto old = plan.find("3. Review 2 items not updated in 6 months");
  auto website = plan.find("4. Add a website to 1 login");
  EXPECT_NE(recovery, std::string::npos) << plan;
  EXPECT_NE(websites, std::string::npos) << plan;
  EXPECT_NE(old, std::string::npos) << plan;
  EXPECT_NE(website, std::string::npos) << plan;
  // A second call with the same facts must give the same text, so the plan can be compared and
  // stored without churn.
  EXPECT_EQ(write_plan(facts), plan);  // deterministic

  // A vault with one login and every other fact left at its default yields the all-clear sentence
  // rather than numbered steps.
  PlanFacts healthy;
  healthy.live_by_type = {{"login", 1}};
  EXPECT_NE(write_plan(healthy).find("Nothing needs your attention right now."), std::string::npos);
}

TEST(ActionPlan, GenerateThenGoesStaleWhenItemsChange) {
  TestServer server;
  auto token = server.sign_up("plan@example.com");
  // Before any generate call the status is "none" and the plan is null, not an empty string.
  auto none = server.get("/api/vault/password-health/ai-plan", token);
  ASSERT_EQ(none.status, 200u);
  EXPECT_EQ(none.json["status"], "none");
  EXPECT_TRUE(none.json["plan"].is_null());

  // The two names differ only in case and a trailing space, yet the plan is expected to count them
  // as one name "mail" (2 items), and also as one website.
  for (const char* name : {"Mail", "mail "}) {
    std::string id = server.create_item(token)["id"];
    auto edit = sealed(name);
    edit["name"] = name;
    edit["domain"] = "mail.example";
    server.put("/api/vault/items/" + id, edit, token);
  }
  // The generate call is sent with no body at all.
  auto generated =
      server.request("POST", "/api/vault/password-health/ai-plan/generate", std::nullopt, token);
  ASSERT_EQ(generated.status, 200u);
  EXPECT_EQ(generated.json["status"], "current");
  std::string plan = generated.json["plan"];
  EXPECT_NE(plan.find("mail.example (2 items)"), std::string::npos) << plan;
  EXPECT_NE(plan.find("\"mail\" (2 items)"), std::string::npos) << plan;
  EXPECT_FALSE(generated.json["generated_at"].get<std::string>().empty());
  EXPECT_EQ(server.get("/api/vault/password-health/ai-plan", token).json["status"], "current");

  // A new item marks the stored plan stale, but its text is returned unchanged until the next
  // generate.
  server.create_item(token);
  auto stale = server.get("/api/vault/password-health/ai-plan", token);
  EXPECT_EQ(stale.json["status"], "stale");
  EXPECT_EQ(stale.json["plan"], plan);

  // Half a year later every item counts as old.
  server.clock().advance(std::chrono::days(181));
  // After 181 days all three items, the two edited ones and the plain one, are past the 180-day
  // mark, so the count is 3.
  auto later =
      server.request("POST", "/api/vault/password-health/ai-plan/generate", std::nullopt, token);
  EXPECT_NE(later.json["plan"].get<std::string>().find("Review 3 items not updated in 6 months"),
            std::string::npos)
      << later.json["plan"];
}

}  // namespace
}  // namespace orvelle::testing
