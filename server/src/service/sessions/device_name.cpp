/*
 * Builds a name like "Firefox on Windows" from a User-Agent by substring matching. The first
 * matching entry of an ordered table gives the system, and an ordered if-chain gives the app,
 * falling back to the UA's first product token. Order matters because tokens overlap: Edge UAs
 * also carry "Chrome/", and Chrome UAs also carry "Safari/".
 */
#include "service/sessions/device_name.h"

#include <array>
#include <utility>

namespace orvelle {

namespace {
bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}
}  // namespace

std::string device_name_from_user_agent(std::string_view ua) {
  if (ua.empty()) return "";
  // iPhone and iPad come before "Mac OS X", which their UAs also contain. Android and CrOS come
  // before Linux for the same reason.
  static const std::array<std::pair<std::string_view, std::string_view>, 7> systems = {{
      {"Windows", "Windows"},
      {"iPhone", "iPhone"},
      {"iPad", "iPad"},
      {"Android", "Android"},
      {"Mac OS X", "macOS"},
      {"CrOS", "ChromeOS"},
      {"Linux", "Linux"},
  }};
  std::string_view system;
  for (const auto& [needle, name] : systems) {
    if (contains(ua, needle)) {
      system = name;
      break;
    }
  }
  std::string app;
  if (contains(ua, "Orvelle"))
    app = "Orvelle desktop";
  else if (contains(ua, "Edg/"))
    app = "Edge";
  else if (contains(ua, "Firefox/"))
    app = "Firefox";
  else if (contains(ua, "Chrome/") || contains(ua, "Chromium/"))
    app = "Chrome";
  else if (contains(ua, "Safari/"))
    app = "Safari";
  else if (contains(ua, "curl/"))
    app = "curl";
  else {
    // Unknown client: its first product token, kept short.
    auto end = ua.find_first_of(" /");
    // With no space or slash, `end` is npos and the min caps the name at 40 characters.
    // "MyTool/1.2 x" gives "MyTool". A UA that starts with a space gives an empty app.
    app = std::string(ua.substr(0, std::min<std::size_t>(end, 40)));
  }
  // With no known system the app stands alone, so "curl/8.0" gives "curl".
  if (system.empty()) return app;
  return app + " on " + std::string(system);
}

}  // namespace orvelle
