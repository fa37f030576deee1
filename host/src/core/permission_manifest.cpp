/*
 * Holds the capability list and answers whether a window may use a grant. It also checks whether a
 * URL falls inside the HTTP or URL-opener scope of a capability that both applies to that window
 * and holds the matching grant. The require functions throw PermissionDenied, whose text names the
 * window and the grant through grant_name, or names the URL.
 */
#include "core/permission_manifest.h"

#include <algorithm>

#include "core/window_table.h"

namespace orvelle {

std::string_view grant_name(Grant grant) {
  switch (grant) {
    case Grant::ShellBasics:
      return "shell basics";
    case Grant::WindowControl:
      return "window control";
    case Grant::ClipboardWriteText:
      return "clipboard write";
    case Grant::ClipboardReadText:
      return "clipboard read";
    case Grant::DeepLinksCurrent:
      return "deep links";
    case Grant::GlobalShortcuts:
      return "global shortcuts";
    case Grant::Http:
      return "HTTP";
    case Grant::OpenUrl:
      return "URL opener";
    case Grant::RevealFile:
      return "reveal file";
  }
  // Reached only for a value outside the enumerators.
  return "unknown";
}

const Capability& desktop_capability() {
  // Built once, on the first call, and shared by reference for the rest of the run.
  static const Capability capability{
      "orvelle-desktop",
      "Orvelle \u2014 zero-knowledge password manager (desktop)",
      {kMainWindow, kQuickSearchWindow},
      {Grant::ShellBasics, Grant::WindowControl, Grant::ClipboardWriteText,
       Grant::ClipboardReadText, Grant::DeepLinksCurrent, Grant::GlobalShortcuts, Grant::Http,
       Grant::OpenUrl, Grant::RevealFile},
      {{"http", true}, {"https", true}},
      {{"mailto", false}, {"tel", false}, {"http", false}, {"https", false}},
  };
  return capability;
}

PermissionManifest::PermissionManifest(std::vector<Capability> capabilities)
    : capabilities_(std::move(capabilities)) {}

namespace {

bool applies_to(const Capability& capability, std::string_view window) {
  return std::find(capability.windows.begin(), capability.windows.end(), window) !=
         capability.windows.end();
}

bool has_grant(const Capability& capability, Grant grant) {
  return std::find(capability.grants.begin(), capability.grants.end(), grant) !=
         capability.grants.end();
}

}  // namespace

bool PermissionManifest::allows(std::string_view window, Grant grant) const {
  // The window and the grant must meet in the same capability: one capability naming the window
  // and another holding the grant does not allow it.
  return std::any_of(capabilities_.begin(), capabilities_.end(), [&](const Capability& c) {
    return applies_to(c, window) && has_grant(c, grant);
  });
}

void PermissionManifest::require(std::string_view window, Grant grant) const {
  if (!allows(window, grant))
    throw PermissionDenied("Not allowed: window \"" + std::string(window) + "\" has no " +
                           std::string(grant_name(grant)) + " permission");
}

void PermissionManifest::require_url(std::string_view window, Grant grant, std::string_view url,
                                     std::vector<UrlPattern> Capability::*scope,
                                     std::string_view what) const {
  // The grant is checked first, so a window without it hears of the missing permission even when
  // the URL is invalid.
  require(window, grant);
  const ParsedUrl parsed = parse_url(url);
  if (!parsed.valid)
    throw PermissionDenied("Not allowed: \"" + std::string(url) + "\" is not a valid URL");
  // Only the scopes of capabilities that pass both checks count; `scope` picks which list,
  // http_scope or open_url_scope, through the member pointer.
  for (const auto& capability : capabilities_) {
    if (!applies_to(capability, window) || !has_grant(capability, grant)) continue;
    for (const auto& pattern : capability.*scope)
      if (url_matches(parsed, pattern)) return;
  }
  throw PermissionDenied("Not allowed: \"" + std::string(url) + "\" is outside the " +
                         std::string(what) + " scope");
}

// The two wrappers differ only in the grant, the scope list and the word used in the error.
void PermissionManifest::require_http_url(std::string_view window, std::string_view url) const {
  require_url(window, Grant::Http, url, &Capability::http_scope, "HTTP");
}

void PermissionManifest::require_open_url(std::string_view window, std::string_view url) const {
  require_url(window, Grant::OpenUrl, url, &Capability::open_url_scope, "URL opener");
}

}  // namespace orvelle
