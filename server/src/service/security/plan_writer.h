// Writes the password-health action plan from vault metadata only (types, dates and the plaintext
// name and website copies): deterministic rules, plain language, most important first.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orvelle {

struct PlanFacts {
  std::map<std::string, int> live_by_type;  // items not in the trash, by type key
  int archived = 0;
  int in_trash = 0;
  int logins_without_website = 0;  // logins whose saved copy has no website
  int not_updated_in_180_days = 0;
  std::vector<std::pair<std::string, int>> repeated_websites;  // lower-cased, count > 1
  std::vector<std::pair<std::string, int>> repeated_names;
  bool has_recovery_key = true;
  int archive_retention_days = 30;
};

std::string write_plan(const PlanFacts& facts);

}  // namespace orvelle
