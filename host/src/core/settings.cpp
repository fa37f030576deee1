/*
 * Builds the three service addresses from environment values or build-time defaults, passing each
 * through service_address. That check strips trailing slashes and accepts https, or http only to a
 * loopback host. When neither the variable nor the build names a breach address, it is derived
 * from the already checked API address.
 */
#include "core/settings.h"

#include <algorithm>

#include "core/url_scope.h"

#ifndef ORVELLE_DEFAULT_API_URL
#define ORVELLE_DEFAULT_API_URL "http://127.0.0.1:8787/api"
#endif
#ifndef ORVELLE_DEFAULT_WEBSITE_URL
#define ORVELLE_DEFAULT_WEBSITE_URL "http://127.0.0.1:8787"
#endif
// Empty: the breach range is asked of the configured vault service's own /breach route.
#ifndef ORVELLE_DEFAULT_BREACH_URL
#define ORVELLE_DEFAULT_BREACH_URL ""
#endif

namespace orvelle {
namespace {

constexpr char kRule[] =
    "must be an https:// address, or http:// to this computer (127.0.0.0/8, ::1 or localhost)";

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A dotted quad of four decimal numbers 0-255 whose first number is 127.
bool is_ipv4_loopback(std::string_view host) {
  int parts = 0;
  int first = -1;
  std::size_t at = 0;
  while (at <= host.size()) {
    const std::size_t end = std::min(host.find('.', at), host.size());
    const std::string_view part = host.substr(at, end - at);
    if (part.empty() || part.size() > 3) return false;
    int value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255) return false;
    if (parts++ == 0) first = value;
    at = end + 1;
  }
  return parts == 4 && first == 127;
}

bool is_loopback_host(std::string_view host) {
  // The brackets of an IPv6 literal are removed and letters lowered, so "[::1]" and "LocalHost"
  // both count.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  std::string lowered;
  for (char c : host) lowered += lower(c);
  return lowered == "localhost" || lowered == "::1" || is_ipv4_loopback(lowered);
}

std::string value_or(const EnvLookup& getenv_fn, const char* name, const char* fallback) {
  // An unset or empty variable falls back to the default, and the default goes through the same
  // check.
  const char* value = getenv_fn(name);
  return service_address(name, (value && *value) ? value : fallback);
}

// The service's origin and path prefix before its /api, with the service's /breach route.
std::string breach_route_of(std::string_view api_url) {
  constexpr std::string_view kApi = "/api";
  // A trailing "/api" is dropped before "/breach" is added: ".../v1/api" becomes ".../v1/breach",
  // while an address without it just gains "/breach".
  if (api_url.size() >= kApi.size() && api_url.substr(api_url.size() - kApi.size()) == kApi)
    api_url.remove_suffix(kApi.size());
  return std::string(api_url) + "/breach";
}

}  // namespace

std::string service_address(std::string_view variable, std::string_view url) {
  std::string trimmed(url);
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
  const ParsedUrl parsed = parse_url(trimmed);
  // The value itself is left out of the message: an address may carry a user name or password.
  if (!parsed.valid || parsed.host.empty())
    throw SettingsError(std::string(variable) + " is not a valid URL; it " + kRule);
  const bool allowed = parsed.scheme == "https" ||
                       (parsed.scheme == "http" && is_loopback_host(parsed.host));
  if (!allowed) throw SettingsError(std::string(variable) + " " + kRule);
  return trimmed;
}

Settings load_settings(const EnvLookup& getenv_fn) {
  // Braced initialisation checks the API address before the website one, so a bad API value is the
  // error reported when both fail.
  Settings settings{value_or(getenv_fn, "ORVELLE_API_URL", ORVELLE_DEFAULT_API_URL),
                    value_or(getenv_fn, "ORVELLE_WEBSITE_URL", ORVELLE_DEFAULT_WEBSITE_URL), ""};
  const char* breach = getenv_fn("ORVELLE_BREACH_URL");
  if (breach && *breach)
    settings.breach_url = service_address("ORVELLE_BREACH_URL", breach);
  else if (*ORVELLE_DEFAULT_BREACH_URL)
    settings.breach_url = service_address("ORVELLE_BREACH_URL", ORVELLE_DEFAULT_BREACH_URL);
  else
    settings.breach_url = breach_route_of(settings.api_url);
  return settings;
}

}  // namespace orvelle
