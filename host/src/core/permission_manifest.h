// The compiled-in permission manifest: what each window may ask of the host besides the host
// commands (which are open to every window). Anything not granted is refused with an error text
// before it reaches a service.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/url_scope.h"

namespace orvelle {

enum class Grant {
  ShellBasics,    // identity, window queries, the event bus
  WindowControl,  // show, hide, centre, focus, set size, close
  ClipboardWriteText,
  ClipboardReadText,
  DeepLinksCurrent,
  GlobalShortcuts,  // granted, but no bridge op uses it: only the host registers the shortcut
  Http,             // send, read the body, cancel
  OpenUrl,
  RevealFile,
};

std::string_view grant_name(Grant grant);

struct Capability {
  std::string_view identifier;
  std::string_view description;
  std::vector<std::string_view> windows;
  std::vector<Grant> grants;
  std::vector<UrlPattern> http_scope;
  std::vector<UrlPattern> open_url_scope;
};

// The program's one capability, `orvelle-desktop`, for the windows `main` and `quicksearch`.
const Capability& desktop_capability();

class PermissionDenied : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PermissionManifest {
 public:
  explicit PermissionManifest(std::vector<Capability> capabilities);

  bool allows(std::string_view window, Grant grant) const;
  // Each throws PermissionDenied with a text for the page when the request is not granted.
  void require(std::string_view window, Grant grant) const;
  void require_http_url(std::string_view window, std::string_view url) const;
  void require_open_url(std::string_view window, std::string_view url) const;

 private:
  void require_url(std::string_view window, Grant grant, std::string_view url,
                   std::vector<UrlPattern> Capability::*scope, std::string_view what) const;

  std::vector<Capability> capabilities_;
};

}  // namespace orvelle
