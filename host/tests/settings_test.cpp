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
  EXPECT_EQ(defaults.breach_url, "http://127.0.0.1:8787/breach");  // the default service's route

  env = {{"ORVELLE_API_URL", "https://vault.example/api"},
         {"ORVELLE_WEBSITE_URL", ""},  // empty keeps the default
         {"ORVELLE_BREACH_URL", "https://range.example"}};
  Settings overridden = load_settings(lookup);
  EXPECT_EQ(overridden.api_url, "https://vault.example/api");
  EXPECT_EQ(overridden.website_url, "http://127.0.0.1:8787");
  EXPECT_EQ(overridden.breach_url, "https://range.example");
}

// Unless told otherwise, the breach check goes to the configured service's /breach route, never
// to an address baked in where the program was built.
TEST(Settings, BreachAddressFollowsTheVaultService) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://vault.example/api", "https://vault.example/breach"},
      {"https://vault.example/api/", "https://vault.example/breach"},
      {"https://example.org/orvelle/api", "https://example.org/orvelle/breach"},
      {"https://vault.example", "https://vault.example/breach"},
  };
  for (const auto& [api, breach] : cases) {
    auto lookup = [api = api](const char* name) -> const char* {
      return std::string(name) == "ORVELLE_API_URL" ? api : nullptr;
    };
    EXPECT_EQ(load_settings(lookup).breach_url, breach) << api;
  }
}

// Keys and bearer tokens go to these addresses: clear text only to this computer.
TEST(Settings, ServiceAddressesAreHttpsOrLoopback) {
  const std::pair<const char*, const char*> accepted[] = {
      {"https://vault.example/api", "https://vault.example/api"},
      {"https://vault.example/api/", "https://vault.example/api"},
      {"HTTPS://Vault.Example//", "HTTPS://Vault.Example"},
      {"http://127.0.0.1:8787/api", "http://127.0.0.1:8787/api"},
      {"http://127.200.3.4/api", "http://127.200.3.4/api"},
      {"http://[::1]:8787/api/", "http://[::1]:8787/api"},
      {"http://localhost:8787", "http://localhost:8787"},
      {"http://LocalHost/", "http://LocalHost"},
  };
  for (const auto& [given, kept] : accepted) EXPECT_EQ(service_address("X", given), kept) << given;

  const char* refused[] = {
      "http://vault.example/api",       // clear text to another machine
      "http://192.168.1.10:8787/api",   // a private address is still another machine
      "http://127.0.0.1.evil.example",  // a name that only starts like loopback
      "http://localhost.evil.example",
      "http://[::ffff:10.0.0.1]/api",
      "ftp://vault.example/api",
      "file:///etc/passwd",
      "vault.example/api",  // no scheme
      "https://",           // no host
      "not a url",
  };
  for (const char* url : refused) {
    try {
      service_address("ORVELLE_API_URL", url);
      ADD_FAILURE() << url << " was accepted";
    } catch (const SettingsError& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.rfind("ORVELLE_API_URL ", 0), 0u) << message;
      EXPECT_NE(message.find("https://"), std::string::npos) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
  }
}

TEST(Settings, LoadRefusesTheFirstUnsafeVariable) {
  auto lookup = [](const char* name) -> const char* {
    return std::string(name) == "ORVELLE_BREACH_URL" ? "http://range.example" : nullptr;
  };
  try {
    load_settings(lookup);
    ADD_FAILURE() << "an http:// breach address to another machine was accepted";
  } catch (const SettingsError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("ORVELLE_BREACH_URL ", 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace orvelle
