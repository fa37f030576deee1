// URL allow patterns, matched against URLs parsed by a real URI parser (never by prefix): GLib's on
// Linux, the same rules in url_split.h elsewhere.
#pragma once

#include <string>
#include <string_view>

namespace orvelle {

// "scheme://*/*" (any host, any path; the URL must have a host) or "scheme:*" (anything after the
// scheme). These are the only two forms the manifest uses.
struct UrlPattern {
  std::string_view scheme;
  bool needs_host;
};

// The parts of a URL the scope checks need; nullopt-like `valid == false` when it does not parse.
struct ParsedUrl {
  bool valid = false;
  std::string scheme;  // lower case
  std::string host;
};

ParsedUrl parse_url(std::string_view url);
inline bool url_matches(const ParsedUrl& url, const UrlPattern& pattern) {
  if (!url.valid || url.scheme != pattern.scheme) return false;
  return !pattern.needs_host || !url.host.empty();
}

}  // namespace orvelle
