// How the pages stored in the program are addressed and served: their own URI scheme and
// origin, the resource path of each request, its content type and the content security policy.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvelle {

// Pages live at orvelle-ui://app/<page>. This scheme is not the deep-link scheme: deep links are
// handed to the pages, never loaded.
inline constexpr std::string_view kPageScheme = "orvelle-ui";
inline constexpr std::string_view kPageHost = "app";
inline constexpr std::string_view kAssetResourcePrefix = "/com/orvelle/desktop/ui";

// Scripts, styles and fonts only from the program itself, no remote code, no plugins, no
// framing; requests only to the same origin (the service is reached through the host).
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; font-src 'self'; "
    "img-src 'self' data: blob:; connect-src 'self'; worker-src 'self'; manifest-src 'self'; "
    "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

std::string page_url(std::string_view page);

// True only for URLs on the pages' own origin; every other navigation is refused.
bool is_page_url(std::string_view url);

// Maps a request path ("/index.html", "/assets/x.js", "/" for the main page) to its resource
// path, or nullopt for a path that cannot name an asset ("..", empty segments, backslashes).
std::optional<std::string> asset_resource_path(std::string_view request_path);

// Pages route inside themselves with real paths (orvelle-ui://app/settings): a request for a
// path that names no asset and has no file extension gets the main page, so a reload on a
// route does not end on "Not found".
std::optional<std::string> route_fallback_resource(std::string_view request_path);

std::string_view content_type_for(std::string_view path);

}  // namespace orvelle
