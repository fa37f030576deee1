// The program's entry point: answers --help and --version without a display, then starts the
// host.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "platform/linux/desktop_app.h"

int main(int argc, char** argv) {
  const orvelle::CommandLine line =
      orvelle::parse_command_line(std::vector<std::string>(argv, argv + argc));
  if (line.help || line.version) {
    const auto env = [](const char* name) -> const char* { return std::getenv(name); };
    std::fputs((line.help ? orvelle::usage_text(env) : orvelle::version_text()).c_str(), stdout);
    return 0;
  }
  return orvelle::gtk::run_desktop(argc, argv);
}
