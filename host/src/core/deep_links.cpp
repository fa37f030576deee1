/*
 * Sorts handed-over URIs by scheme. `started_` decides whether a batch's links become the start
 * links or are announced to the pages.
 */
#include "core/deep_links.h"

#include "core/app_identity.h"
#include "core/url_scope.h"

namespace orvelle {

bool DeepLinks::is_deep_link(const std::string& uri) {
  return parse_url(uri).scheme == identity::kDeepLinkScheme;
}

DeepLinks::Outcome DeepLinks::open(const std::vector<std::string>& uris) {
  Outcome outcome;
  for (const auto& uri : uris)
    (is_deep_link(uri) ? outcome.links : outcome.rejected).push_back(uri);
  // The first batch ends the start even when it holds no links.
  if (!started_) {
    start_links_.insert(start_links_.end(), outcome.links.begin(), outcome.links.end());
    started_ = true;
  } else {
    outcome.announce = !outcome.links.empty();
  }
  return outcome;
}

std::optional<std::vector<std::string>> DeepLinks::start_links() const {
  if (start_links_.empty()) return std::nullopt;
  return start_links_;
}

std::optional<std::vector<std::string>> DeepLinks::take_start_links() {
  auto links = start_links();
  // After the first call, later calls answer nullopt.
  start_links_.clear();
  return links;
}

}  // namespace orvelle
