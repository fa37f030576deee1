/*
 * Checks the redirect URIs an OAuth client registers. redirect_uri_problem tests one string in a
 * fixed order: length, bytes, scheme syntax, refused schemes, the authority for http and https,
 * then the fragment. It answers the first failure as a sentence for the user. read_redirect_uris
 * runs that check on each element of a JSON array and writes the output vector only when every
 * element passes.
 */
#include "service/service_accounts/redirect_uris.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace orvelle::service_accounts {

namespace {

// Schemes that run script or carry their own content instead of naming a destination.
constexpr std::array<std::string_view, 4> kRefusedSchemes = {"javascript", "data", "vbscript",
                                                             "file"};

// Casting each byte to unsigned char keeps bytes above 0x7f from reaching std::tolower as negative
// values. Here it is only called on a scheme already limited to letters, digits, "+", "-" and ".".
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

std::optional<std::string> redirect_uri_problem(const std::string& uri) {
  // The length is checked first, so the byte and scheme loops below only ever walk at most 2048
  // characters.
  if (uri.empty() || uri.size() > kMaxRedirectUriLength) {
    return "Each redirect URI must be 1 to " + std::to_string(kMaxRedirectUriLength) +
           " characters.";
  }
  for (unsigned char c : uri) {
    // Rejects the space (0x20), every C0 control byte and DEL. Bytes from 0x80 upward pass, so
    // UTF-8 text is allowed through.
    if (c <= 0x20 || c == 0x7f) return "A redirect URI cannot contain spaces or control characters.";
  }
  // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), then ":" (RFC 3986).
  auto colon = uri.find(':');
  // colon > 0 refuses an empty scheme such as ":foo", and the first character must be a letter, so
  // "1app:x" fails here.
  bool scheme_ok = colon != std::string::npos && colon > 0 && std::isalpha(
                                                                  static_cast<unsigned char>(uri[0]));
  // The loop stops at the first character outside the scheme alphabet. For "my_app:cb" it stops at
  // '_'.
  for (std::size_t i = 1; scheme_ok && i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(uri[i]);
    scheme_ok = std::isalnum(c) || c == '+' || c == '-' || c == '.';
  }
  // A scheme with nothing after its colon, such as "https:", is refused like a relative URI.
  if (!scheme_ok || colon + 1 == uri.size()) {
    return "Each redirect URI must be absolute, such as https://example.com/callback.";
  }
  // The scheme is lowercased, so "JavaScript:alert" becomes "javascript" and is refused. The
  // message echoes the lowercased form.
  std::string scheme = lower(std::string_view(uri).substr(0, colon));
  if (std::find(kRefusedSchemes.begin(), kRefusedSchemes.end(), scheme) != kRefusedSchemes.end()) {
    return "A redirect URI cannot use the " + scheme + ": scheme.";
  }
  if ((scheme == "http" || scheme == "https") &&
      (uri.compare(colon + 1, 2, "//") != 0 || uri.size() == colon + 3 ||
       uri[colon + 3] == '/' || uri[colon + 3] == '?')) {
    return "Each redirect URI must be absolute, such as https://example.com/callback.";
  }
  // Any '#' is refused, even one with nothing after it.
  if (uri.find('#') != std::string::npos) return "A redirect URI cannot contain a fragment (#).";
  return std::nullopt;
}

std::optional<std::string> read_redirect_uris(const nlohmann::json& value,
                                              std::vector<std::string>& uris) {
  // A value that is not an array and an empty array get the same message.
  if (!value.is_array() || value.empty()) return "At least one redirect URI is required.";
  if (value.size() > kMaxRedirectUris) {
    return "An OAuth client can have at most " + std::to_string(kMaxRedirectUris) +
           " redirect URIs.";
  }
  // Entries collect in a local vector, so the caller's `uris` stays untouched when any entry
  // fails. The first failing entry's sentence is returned without its position.
  std::vector<std::string> read;
  for (const auto& entry : value) {
    if (!entry.is_string()) return "Each redirect URI must be text.";
    auto uri = entry.get<std::string>();
    if (auto problem = redirect_uri_problem(uri)) return problem;
    read.push_back(std::move(uri));
  }
  uris = std::move(read);
  return std::nullopt;
}

}  // namespace orvelle::service_accounts
