// The three service addresses handed to the pages. Build-time defaults, each overridable by an
// environment variable read once at start; there is no configuration file.
#pragma once

#include <functional>
#include <string>

namespace orvelle {

struct Settings {
  std::string api_url;      // vault service base URL, ends in /api
  std::string website_url;  // product website base URL
  std::string breach_url;   // breach-range service base URL
};

using EnvLookup = std::function<const char*(const char* name)>;

// Reads ORVELLE_API_URL, ORVELLE_WEBSITE_URL and ORVELLE_BREACH_URL; an unset or empty variable
// keeps the build-time default.
Settings load_settings(const EnvLookup& getenv_fn);

}  // namespace orvelle
