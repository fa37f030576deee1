// The password-health action plan: read the stored plan, or write a new one from metadata.
#include <algorithm>
#include <cctype>
#include <map>

#include "service/auth/accounts.h"
#include "service/security/routes.h"
#include "service/items/item_records.h"
#include "service/security/plan_writer.h"

namespace orvelle {

namespace {

// Returns the text lower-cased, with spaces, tabs and line breaks trimmed from both ends; text
// made only of whitespace yields an empty string.
std::string lower_trimmed(std::string s) {
  auto first = s.find_first_not_of(" \t\r\n");
  auto last = s.find_last_not_of(" \t\r\n");
  s = first == std::string::npos ? "" : s.substr(first, last - first + 1);
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Keeps only keys seen more than once, most frequent first. stable_sort keeps equal counts in the
// map's alphabetical order, e.g. {a:2, b:3, c:1} gives [(b,3), (a,2)].
std::vector<std::pair<std::string, int>> repeated(const std::map<std::string, int>& counts) {
  std::vector<std::pair<std::string, int>> out;
  for (const auto& [key, n] : counts) {
    if (n > 1) out.emplace_back(key, n);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  return out;
}

// Collects, in one pass over the item metadata, every count that write_plan turns into sentences.
PlanFacts gather(Context& ctx, const std::string& user_id) {
  PlanFacts f;
  f.archive_retention_days = ctx.config.archive_retention_days;
  auto user = ctx.db.query_one("SELECT recovery_verifier FROM users WHERE id = ?", {user_id});
  // A missing users row and a null recovery_verifier both count as no recovery key.
  f.has_recovery_key = user && !user->is_null(0);
  // updated_at is compared as text with a cutoff that format_timestamp makes from 180 days before
  // now; an item stamped exactly at the cutoff counts as not updated.
  std::string old_cutoff = format_timestamp(ctx.clock.now() - std::chrono::days(180));
  std::map<std::string, int> websites, names;
  for (const auto& item : item_plan_facts(ctx, user_id)) {
    // Trashed items only add to in_trash and take no part in any other count. Archived items, by
    // contrast, stay live and are counted everywhere.
    if (item.in_trash) {
      ++f.in_trash;
      continue;
    }
    ++f.live_by_type[item.type];
    if (item.archived) ++f.archived;
    if (item.updated_at <= old_cutoff) ++f.not_updated_in_180_days;
    const auto& name = item.name;
    const auto& domain = item.domain;
    // Names and websites are grouped after trimming and lower-casing, so "Mail " and "mail" make
    // one key seen twice; blank values are never grouped.
    if (name && !lower_trimmed(*name).empty()) ++names[lower_trimmed(*name)];
    if (domain && !lower_trimmed(*domain).empty()) ++websites[lower_trimmed(*domain)];
    // Only items edited at least once carry copies; a login with a name but no website lacks one.
    if (item.type == "login" && name && (!domain || lower_trimmed(*domain).empty())) {
      ++f.logins_without_website;
    }
  }
  f.repeated_websites = repeated(websites);
  f.repeated_names = repeated(names);
  return f;
}

nlohmann::json plan_json(Context& ctx, const std::string& user_id) {
  auto row = ctx.db.query_one(
      "SELECT p.plan, p.generated_at, p.items_version, u.items_version FROM action_plans p "
      "JOIN users u ON u.id = p.user_id WHERE p.user_id = ?",
      {user_id});
  // Without a stored plan the answer is status none, with null plan and timestamp.
  if (!row) return {{"status", "none"}, {"plan", nullptr}, {"generated_at", nullptr}};
  // A plan is current only while the items_version stored with it equals the user's; any other
  // value marks it stale.
  return {{"status", row->integer(2) == row->integer(3) ? "current" : "stale"},
          {"plan", row->text(0)},
          {"generated_at", row->text(1)}};
}

}  // namespace

void register_plan_routes(http::Router& router, Context& ctx) {
  router.add("GET", "/api/vault/password-health/ai-plan",
             authed(ctx, [&ctx](http::Request&, const Caller& caller) {
               // apply_retention runs before the plan is read, just as it does before a new plan
               // is gathered.
               apply_retention(ctx, caller.user_id);
               return http::Response::json(200, plan_json(ctx, caller.user_id));
             }));

  router.add(
      "POST", "/api/vault/password-health/ai-plan/generate",
      authed(ctx, [&ctx](http::Request&, const Caller& caller) {
        apply_retention(ctx, caller.user_id);
        // Facts, plan text and items_version are read in one transaction, so the stored version
        // belongs to the facts the plan was written from.
        ctx.db.transaction([&] {
          std::string plan = write_plan(gather(ctx, caller.user_id));
          auto version =
              ctx.db.query_one("SELECT items_version FROM users WHERE id = ?", {caller.user_id})
                  ->integer(0);
          std::string now = ctx.now();
          // Update first; zero affected rows means the user has no plan row yet, so one is
          // inserted.
          if (ctx.db.execute(
                  "UPDATE action_plans SET plan = ?, items_version = ?, generated_at = ? "
                  "WHERE user_id = ?",
                  {plan, version, now, caller.user_id}) == 0) {
            ctx.db.execute(
                "INSERT INTO action_plans (user_id, plan, items_version, generated_at) VALUES (?, "
                "?, ?, ?)",
                {caller.user_id, plan, version, now});
          }
        });
        // Re-reads the stored row after the commit and answers it in the same shape as the GET
        // route.
        return http::Response::json(200, plan_json(ctx, caller.user_id));
      }));
}

}  // namespace orvelle
