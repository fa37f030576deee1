// The redirect URIs an OAuth client may register. A redirect carries an authorization code to
// whatever the URI names, so only absolute URIs are taken, never one that runs script or holds
// inline content, and never one with a fragment (a code appended after it would be lost).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace orvelle::service_accounts {

constexpr std::size_t kMaxRedirectUris = 10;
constexpr std::size_t kMaxRedirectUriLength = 2048;

// Why this one URI is refused, as a sentence for the user; none when it is acceptable.
std::optional<std::string> redirect_uri_problem(const std::string& uri);

// Reads `redirect_uris` (a JSON array of 1 to 10 strings). On success fills `uris`; otherwise
// answers the sentence that names the first problem.
std::optional<std::string> read_redirect_uris(const nlohmann::json& value,
                                              std::vector<std::string>& uris);

}  // namespace orvelle::service_accounts
