// A portable reading of absolute URLs by the generic syntax (scheme, authority, path, query,
// fragment), held to the same rules as GLib's strict URI parser, which the Linux build uses:
// a platform without GLib reads URLs with this and gets the same answers for the scope checks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvelle {

struct UrlParts {
  std::string scheme;  // lower case
  // The host with its %-escapes decoded and IPv6 brackets removed; empty when the URL has an
  // empty authority or none. Non-ASCII names are left for the caller to convert to IDNA form.
  std::string host;
  bool host_is_ascii = true;
};

// nullopt when the text is not an absolute URL: no scheme, a bad %-escape, text that does not
// decode to UTF-8 (or decodes to a NUL), an IPv6 literal that is not one, a %-encoded IP
// address, or a port that is not a number up to 65535.
std::optional<UrlParts> split_absolute_url(std::string_view url);

// Dotted-quad IPv4 (no leading zeros) or the textual forms of IPv6, with an optional zone.
bool is_ip_address(std::string_view text);

}  // namespace orvelle
