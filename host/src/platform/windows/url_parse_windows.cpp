// Windows: URLs are read by the portable rules of url_split.h (the same answers as GLib's strict
// parser on Linux); a non-ASCII host name becomes its IDNA (punycode) form, as GLib makes it.
#include <windows.h>

#include "core/url_scope.h"
#include "core/url_split.h"
#include "platform/windows/wide_text.h"

namespace orvelle {
namespace {

std::optional<std::string> idna_host(const std::string& host) {
  auto wide = win::to_utf16(host);
  if (!wide) return std::nullopt;
  const int units = IdnToAscii(0, wide->c_str(), static_cast<int>(wide->size()), nullptr, 0);
  if (units <= 0) return std::nullopt;
  std::wstring ascii(static_cast<std::size_t>(units), L'\0');
  if (IdnToAscii(0, wide->c_str(), static_cast<int>(wide->size()), ascii.data(), units) <= 0)
    return std::nullopt;
  return win::to_utf8(ascii);
}

}  // namespace

ParsedUrl parse_url(std::string_view url) {
  ParsedUrl parsed;
  if (url.find('\0') != std::string_view::npos) return parsed;
  auto parts = split_absolute_url(url);
  if (!parts) return parsed;
  if (!parts->host_is_ascii) {
    auto ascii = idna_host(parts->host);
    if (!ascii) return parsed;
    parts->host = std::move(*ascii);
  }
  parsed.valid = true;
  parsed.scheme = std::move(parts->scheme);
  parsed.host = std::move(parts->host);
  return parsed;
}

}  // namespace orvelle
