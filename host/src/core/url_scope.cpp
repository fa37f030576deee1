// Linux: URLs are read by GLib's strict URI parser. Windows builds read them with the same rules
// through url_split.h (platform/windows/url_parse_windows.cpp).
#include "core/url_scope.h"

#include <glib.h>

namespace orvelle {

ParsedUrl parse_url(std::string_view url) {
  ParsedUrl parsed;
  // GUri wants a NUL-terminated string; an embedded NUL can never be part of a valid URL.
  if (url.find('\0') != std::string_view::npos) return parsed;
  std::string text(url);
  GError* error = nullptr;
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, &error);
  if (!uri) {
    g_clear_error(&error);
    return parsed;
  }
  parsed.valid = true;
  gchar* scheme = g_ascii_strdown(g_uri_get_scheme(uri), -1);
  parsed.scheme = scheme;
  g_free(scheme);
  if (const char* host = g_uri_get_host(uri)) parsed.host = host;
  g_uri_unref(uri);
  return parsed;
}

}  // namespace orvelle
