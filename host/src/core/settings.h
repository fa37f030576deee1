// The three service addresses handed to the pages. Build-time defaults, each overridable by an
// environment variable read once at start; there is no configuration file.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvelle {

struct Settings {
  std::string api_url;      // vault service base URL, ends in /api
  std::string website_url;  // product website base URL
  std::string breach_url;   // breach-range service base URL
};

// An address the program refuses to use; what() names the variable and the rule it breaks.
class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using EnvLookup = std::function<const char*(const char* name)>;

// Reads ORVELLE_API_URL, ORVELLE_WEBSITE_URL and ORVELLE_BREACH_URL; an unset or empty variable
// keeps the build-time default. The breach address has none unless the build names one: it is
// then the /breach route beside the vault service's /api, so an installed program asks the
// service it is configured for rather than an address on the machine it was built on. Every address is checked by service_address; the first one that
// fails throws SettingsError.
Settings load_settings(const EnvLookup& getenv_fn);

// The authentication key and bearer tokens travel to these addresses, so each must be https://,
// or http:// to this computer only (127.0.0.0/8, ::1, localhost). Trailing slashes are removed so
// that paths can be appended ("…/api" + "/auth/login"). `variable` names the address in errors.
std::string service_address(std::string_view variable, std::string_view url);

}  // namespace orvelle
