/*
 * Maps the pages' own origin and request paths to stored resource paths and content types.
 * route_fallback_resource reuses the path checks of asset_resource_path, and is_page_url reuses
 * the shared URL parser.
 */
#include "core/page_assets.h"

#include <array>
#include <utility>

#include "core/url_scope.h"

namespace orvelle {

std::string page_url(std::string_view page) {
  return std::string(kPageScheme) + "://" + std::string(kPageHost) + "/" + std::string(page);
}

bool is_page_url(std::string_view url) {
  const ParsedUrl parsed = parse_url(url);
  return parsed.valid && parsed.scheme == kPageScheme && parsed.host == kPageHost;
}

std::optional<std::string> asset_resource_path(std::string_view path) {
  if (path.empty() || path == "/") return std::string(kAssetResourcePrefix) + "/index.html";
  if (path.front() != '/' || path.find('\\') != std::string_view::npos ||
      path.find('\0') != std::string_view::npos)
    return std::nullopt;
  // Each segment must be a plain name: no "", "." or "..".
  size_t start = 1;
  // Walks the segments after the leading slash: "/assets/x.js" yields "assets" and "x.js", while
  // "/assets/" ends in an empty segment and "//x" starts with one, and both are refused.
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string_view segment = path.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
    start = end + 1;
  }
  return std::string(kAssetResourcePrefix) + std::string(path);
}

std::optional<std::string> route_fallback_resource(std::string_view path) {
  if (!asset_resource_path(path)) return std::nullopt;
  // Only the last segment decides: "/settings" has no dot and gets the main page, while
  // "/assets/x.js" does not; "/" gives an empty last segment and so also gets the main page.
  const std::string_view last = path.substr(path.rfind('/') + 1);
  if (last.find('.') != std::string_view::npos) return std::nullopt;
  return std::string(kAssetResourcePrefix) + "/index.html";
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain"},
  }};
  // The first suffix in table order wins and the match is case-sensitive, so "LOGO.PNG" falls
  // through to the generic type.
  for (const auto& [ext, type] : kTypes)
    if (path.ends_with(ext)) return type;
  return "application/octet-stream";
}

}  // namespace orvelle
