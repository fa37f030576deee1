/*
 * Splits the arguments into the program's own flags and everything else, and builds the usage,
 * address and version texts. The address text is built from the settings the environment lookup
 * would give, so a refused address becomes part of the usage text.
 */
#include "core/command_line.h"

#include "core/app_identity.h"
#include "core/settings.h"

namespace orvelle {

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Index 0 is checked first, so argv[0] always leads `passed_on`, even when it reads like a
    // flag.
    if (i == 0) {
      line.passed_on.push_back(arg);
    } else if (arg == "--help" || arg == "-h") {
      line.help = true;
    } else if (arg == "--version") {
      line.version = true;
    } else if (arg == "--debug") {
      line.debug = true;
    } else if (arg == "--automation") {
      line.automation = true;
    } else {
      // Unknown arguments keep their order: {"orvelle", "--debug", "orvelle:x", "--gtk-x"} sets
      // `debug` and passes on "orvelle", "orvelle:x", "--gtk-x".
      line.passed_on.push_back(arg);
    }
  }
  return line;
}

std::string usage_text(const EnvLookup& getenv_fn) {
  return "Usage: orvelle [--debug] [--automation] [orvelle:LINK…]\n"
         "\n"
         "Orvelle — zero-knowledge password manager (desktop).\n"
         "\n"
         "  orvelle:LINK    open the link in the running program (it starts if needed)\n"
         "  --debug         web inspector and page console messages\n"
         "  --automation    let WebKitWebDriver drive the windows\n"
         "  --version       print the version and exit\n"
         "  --help          print this text and exit\n"
         "\n"
         "Environment: ORVELLE_API_URL, ORVELLE_WEBSITE_URL, ORVELLE_BREACH_URL override the\n"
         "service addresses.\n" +
         addresses_text(getenv_fn);
}

std::string addresses_text(const EnvLookup& getenv_fn) {
  try {
    // `getenv_fn` supplies the environment, so the same lookup yields the addresses this start
    // would use.
    const Settings settings = load_settings(getenv_fn);
    return "\nAddresses in use:\n"
           "  vault service   " + settings.api_url + "\n"
           "  website         " + settings.website_url + "\n"
           "  breach check    " + settings.breach_url + "\n";
  } catch (const SettingsError& e) {
    // A refused setting becomes text rather than an exception, so the rest of the usage still
    // prints.
    return std::string("\nThe program would not start: ") + e.what() + ".\n";
  }
}

std::string version_text() {
  return std::string(identity::kProductName) + " " + std::string(identity::kVersion) + "\n";
}

}  // namespace orvelle
