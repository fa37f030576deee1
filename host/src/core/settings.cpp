#include "core/settings.h"

#ifndef ORVELLE_DEFAULT_API_URL
#define ORVELLE_DEFAULT_API_URL "http://127.0.0.1:8787/api"
#endif
#ifndef ORVELLE_DEFAULT_WEBSITE_URL
#define ORVELLE_DEFAULT_WEBSITE_URL "http://127.0.0.1:8787"
#endif
#ifndef ORVELLE_DEFAULT_BREACH_URL
#define ORVELLE_DEFAULT_BREACH_URL "http://127.0.0.1:8787/breach"
#endif

namespace orvelle {
namespace {

std::string value_or(const EnvLookup& getenv_fn, const char* name, const char* fallback) {
  const char* value = getenv_fn(name);
  return (value && *value) ? std::string(value) : std::string(fallback);
}

}  // namespace

Settings load_settings(const EnvLookup& getenv_fn) {
  return {value_or(getenv_fn, "ORVELLE_API_URL", ORVELLE_DEFAULT_API_URL),
          value_or(getenv_fn, "ORVELLE_WEBSITE_URL", ORVELLE_DEFAULT_WEBSITE_URL),
          value_or(getenv_fn, "ORVELLE_BREACH_URL", ORVELLE_DEFAULT_BREACH_URL)};
}

}  // namespace orvelle
