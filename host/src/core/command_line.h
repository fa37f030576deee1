// The program's own command-line options. Everything else (GTK's options, `orvelle:` links) is
// passed on untouched, so the toolkit and the deep-link service see what they expect.
#pragma once

#include <string>
#include <vector>

#include "core/settings.h"

namespace orvelle {

struct CommandLine {
  bool help = false;                   // print the usage and exit, without a display
  bool version = false;                // print the version and exit, without a display
  bool debug = false;                  // dev tools and the context menu
  bool automation = false;             // WebKitWebDriver may drive the windows
  std::vector<std::string> passed_on;  // argv[0] first, then everything not ours, in order
};

CommandLine parse_command_line(const std::vector<std::string>& args);

// The usage, ending with the service addresses this start would use (or why it would refuse them).
std::string usage_text(const EnvLookup& getenv_fn);
std::string addresses_text(const EnvLookup& getenv_fn);
std::string version_text();

}  // namespace orvelle
