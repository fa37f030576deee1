#include "core/command_line.h"

#include <gtest/gtest.h>

namespace orvelle {
namespace {

using Args = std::vector<std::string>;

TEST(CommandLine, TakesItsOwnOptionsAndPassesTheRestOnInOrder) {
  const CommandLine line = parse_command_line(
      {"orvelle", "--debug", "orvelle://settings", "--display=:3", "--automation", "x"});
  EXPECT_TRUE(line.debug);
  EXPECT_TRUE(line.automation);
  EXPECT_FALSE(line.help || line.version);
  EXPECT_EQ(line.passed_on, (Args{"orvelle", "orvelle://settings", "--display=:3", "x"}));
}

TEST(CommandLine, HelpAndVersionAnywhere) {
  EXPECT_TRUE(parse_command_line({"orvelle", "orvelle://x", "--help"}).help);
  EXPECT_TRUE(parse_command_line({"orvelle", "-h"}).help);
  EXPECT_TRUE(parse_command_line({"orvelle", "--version"}).version);
  // The program's own name is never read as an option.
  EXPECT_FALSE(parse_command_line({"--help"}).help);
  EXPECT_EQ(version_text(), "Orvelle 0.1.0\n");
  const auto no_env = [](const char*) -> const char* { return nullptr; };
  EXPECT_NE(usage_text(no_env).find("orvelle:LINK"), std::string::npos);
}

// --help says where this start would send its requests, the breach check included.
TEST(CommandLine, HelpShowsTheAddressesInUse) {
  const auto env = [](const char* name) -> const char* {
    return std::string(name) == "ORVELLE_API_URL" ? "https://vault.example/api" : nullptr;
  };
  const std::string help = usage_text(env);
  EXPECT_NE(help.find("vault service   https://vault.example/api\n"), std::string::npos) << help;
  EXPECT_NE(help.find("breach check    https://vault.example/breach\n"), std::string::npos) << help;

  const auto bad = [](const char* name) -> const char* {
    return std::string(name) == "ORVELLE_API_URL" ? "http://vault.example/api" : nullptr;
  };
  EXPECT_NE(usage_text(bad).find("would not start: ORVELLE_API_URL "), std::string::npos);
}

}  // namespace
}  // namespace orvelle
