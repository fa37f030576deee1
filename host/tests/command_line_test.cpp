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
  EXPECT_NE(usage_text().find("orvelle:LINK"), std::string::npos);
}

}  // namespace
}  // namespace orvelle
