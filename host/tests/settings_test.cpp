#include "core/settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace orvelle {
namespace {

TEST(Settings, DefaultsAndOverrides) {
  std::map<std::string, std::string> env;
  auto lookup = [&](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
  Settings defaults = load_settings(lookup);
  EXPECT_EQ(defaults.api_url, "http://127.0.0.1:8787/api");
  EXPECT_EQ(defaults.website_url, "http://127.0.0.1:8787");
  EXPECT_EQ(defaults.breach_url, "http://127.0.0.1:8787/breach");

  env = {{"ORVELLE_API_URL", "https://vault.example/api"},
         {"ORVELLE_WEBSITE_URL", ""},  // empty keeps the default
         {"ORVELLE_BREACH_URL", "https://range.example"}};
  Settings overridden = load_settings(lookup);
  EXPECT_EQ(overridden.api_url, "https://vault.example/api");
  EXPECT_EQ(overridden.website_url, "http://127.0.0.1:8787");
  EXPECT_EQ(overridden.breach_url, "https://range.example");
}

}  // namespace
}  // namespace orvelle
