/*
 * Turns PlanFacts into the plain-text action plan. write_plan opens with a one-line inventory of
 * live items by type, labelled through type_labels. It then adds a step for each fact that needs
 * attention, in a fixed order, and numbers the steps; items and listing format the counts inside
 * those sentences. The text depends only on the facts passed in, so equal facts give equal text.
 */
#include "service/security/plan_writer.h"

#include <numeric>

namespace orvelle {

namespace {

// A type key with no label here is shown by its raw key in the inventory.
const std::map<std::string, std::string>& type_labels() {
  static const std::map<std::string, std::string> labels = {
      {"login", "Login"},
      {"note", "Secure Note"},
      {"card", "Credit Card"},
      {"identity", "Identity"},
      {"password", "Password"},
      {"document", "Document"},
      {"totp", "TOTP"},
      {"email", "Email"},
      {"api_credentials", "API Credentials"},
      {"bank_account", "Bank Account"},
      {"crypto_wallet", "Crypto Wallet"},
      {"database", "Database"},
      {"driver_license", "Driver's License"},
      {"medical_record", "Medical Record"},
      {"membership", "Membership"},
      {"outdoor_license", "Outdoor License"},
      {"passport", "Passport"},
      {"rewards", "Rewards Program"},
      {"ssh_key", "SSH Key"},
      {"server", "Server"},
      {"ssn", "Social Security Number"},
      {"software_license", "Software License"},
      {"wireless_router", "Wireless Router"},
  };
  return labels;
}

// items(1) is "1 item"; every other count, 0 included, takes "items".
std::string items(int n) { return std::to_string(n) + (n == 1 ? " item" : " items"); }

// Shows at most five groups in the order given, then counts the rest: seven groups end with ", and
// 2 more". quote wraps each name in double quotes.
std::string listing(const std::vector<std::pair<std::string, int>>& groups, bool quote) {
  std::string out;
  std::size_t shown = 0;
  for (const auto& [name, count] : groups) {
    if (shown == 5) {
      out += ", and " + std::to_string(groups.size() - shown) + " more";
      break;
    }
    if (shown) out += ", ";
    out += (quote ? "\"" + name + "\"" : name) + " (" + items(count) + ")";
    ++shown;
  }
  return out;
}

}  // namespace

std::string write_plan(const PlanFacts& f) {
  // The total includes archived items, since live_by_type counts everything outside the trash.
  int live = std::accumulate(f.live_by_type.begin(), f.live_by_type.end(), 0,
                             [](int sum, const auto& kv) { return sum + kv.second; });
  std::string out;
  if (live == 0) {
    out = "Your vault is empty.";
  } else {
    out = "Your vault holds " + items(live) + ": ";
    bool first = true;
    // Types appear in the map's key order, not label order: {login:3, note:1} gives "Your vault
    // holds 4 items: Login (3), Secure Note (1)."
    for (const auto& [type, count] : f.live_by_type) {
      auto label = type_labels().count(type) ? type_labels().at(type) : type;
      out += (first ? "" : ", ") + label + " (" + std::to_string(count) + ")";
      first = false;
    }
    out += ".";
  }
  out += "\n";

  std::vector<std::string> steps;
  // The order of these checks is the priority order in which the numbered list shows them.
  if (!f.has_recovery_key) {
    steps.push_back(
        "Set up a recovery key in Settings. Without one, a forgotten master password means losing "
        "everything in your vault.");
  }
  if (!f.repeated_websites.empty()) {
    steps.push_back("Check logins that share a website: " + listing(f.repeated_websites, false) +
                    ". Make sure each account has its own strong password, and delete duplicates "
                    "you no longer need.");
  }
  if (f.not_updated_in_180_days > 0) {
    steps.push_back("Review " + items(f.not_updated_in_180_days) +
                    " not updated in 6 months or more. Start with your email, bank and other "
                    "important accounts, and change any password you have used elsewhere.");
  }
  if (!f.repeated_names.empty()) {
    steps.push_back("Tidy up items with the same name: " + listing(f.repeated_names, true) +
                    ". Rename or merge them so you always pick the right one.");
  }
  // The count is spelled out here rather than through items(), so the text reads "1 login" or "3
  // logins".
  if (f.logins_without_website > 0) {
    steps.push_back("Add a website to " +
                    std::string(f.logins_without_website == 1
                                    ? "1 login"
                                    : std::to_string(f.logins_without_website) + " logins") +
                    " so they are easier to find and harder to paste into the wrong site.");
  }
  if (f.archived > 0) {
    steps.push_back("Look through your " + items(f.archived) +
                    " in the archive: anything archived for " +
                    std::to_string(f.archive_retention_days) +
                    " days moves to the trash. Restore what you still need.");
  }
  if (f.in_trash > 0) {
    steps.push_back("Your trash holds " + items(f.in_trash) +
                    ". Restore anything you still need before it is deleted for good.");
  }

  // With no steps, the plan ends with the all-clear sentence after a blank line and has no
  // numbered list.
  if (steps.empty()) {
    out +=
        "\nNothing needs your attention right now. Keep using a unique, generated password for "
        "every account, and regenerate this plan after you add or change items.";
    return out;
  }
  out += "\nWhat to do, most important first:\n";
  // Steps are numbered from 1 in the order they were added.
  for (std::size_t i = 0; i < steps.size(); ++i) {
    out += std::to_string(i + 1) + ". " + steps[i] + "\n";
  }
  // Drops the newline after the last step, so the plan does not end with one; steps is non-empty
  // here.
  out.pop_back();
  return out;
}

}  // namespace orvelle
