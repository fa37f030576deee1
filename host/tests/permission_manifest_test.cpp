#include "core/permission_manifest.h"

#include <gtest/gtest.h>

#include "core/page_assets.h"

namespace orvelle {
namespace {

const PermissionManifest manifest({desktop_capability()});

template <typename Check>
bool passes(Check check) {
  try {
    check();
    return true;
  } catch (const PermissionDenied&) {
    return false;
  }
}

TEST(PermissionManifest, CapabilityIdentity) {
  EXPECT_EQ(desktop_capability().identifier, "orvelle-desktop");
  EXPECT_EQ(desktop_capability().description,
            "Orvelle \u2014 zero-knowledge password manager (desktop)");
}

TEST(PermissionManifest, BothWindowsHoldEveryGrantAndOtherViewsNone) {
  for (Grant grant : {Grant::ShellBasics, Grant::WindowControl, Grant::ClipboardWriteText,
                      Grant::ClipboardReadText, Grant::DeepLinksCurrent, Grant::GlobalShortcuts,
                      Grant::Http, Grant::OpenUrl, Grant::RevealFile}) {
    EXPECT_TRUE(manifest.allows("main", grant)) << grant_name(grant);
    EXPECT_TRUE(manifest.allows("quicksearch", grant)) << grant_name(grant);
    EXPECT_FALSE(manifest.allows("automation-1", grant)) << grant_name(grant);
    EXPECT_FALSE(manifest.allows("", grant)) << grant_name(grant);
  }
  EXPECT_THROW(manifest.require("other", Grant::Http), PermissionDenied);
}

struct UrlCase {
  const char* url;
  bool http;    // may be sent through the HTTP service
  bool opener;  // may be opened in its default handler
};

TEST(PermissionManifest, UrlScopesUseARealParser) {
  const UrlCase cases[] = {
      {"https://vault.example.com/api/auth/login", true, true},
      {"http://127.0.0.1:8787/api", true, true},
      {"HTTPS://Example.COM/", true, true},
      {"http://[::1]:8080/x?y#z", true, true},
      {"mailto:help@example.com", false, true},
      {"tel:+441234567", false, true},
      {"ftp://example.com/file", false, false},
      {"file:///etc/passwd", false, false},
      {"javascript:alert(1)", false, false},
      {"data:text/html,hi", false, false},
      {"orvelle://settings", false, false},
      {"httpx://example.com", false, false},
      {"https:example.com", false, true},  // no host: not a request target
      {"http:///path-only", false, true},
      {"//example.com/x", false, false},  // relative: no scheme
      {" https://example.com", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(passes([&] { manifest.require_http_url("main", c.url); }), c.http) << c.url;
    EXPECT_EQ(passes([&] { manifest.require_open_url("quicksearch", c.url); }), c.opener) << c.url;
  }
}

TEST(PermissionManifest, RefusalsSayWhy) {
  try {
    manifest.require_http_url("main", "ftp://example.com/");
    FAIL();
  } catch (const PermissionDenied& e) {
    EXPECT_STREQ(e.what(), "Not allowed: \"ftp://example.com/\" is outside the HTTP scope");
  }
  try {
    manifest.require("automation-1", Grant::ClipboardReadText);
    FAIL();
  } catch (const PermissionDenied& e) {
    EXPECT_STREQ(e.what(), "Not allowed: window \"automation-1\" has no clipboard read permission");
  }
}

TEST(PageAssets, OnlyThePagesOwnOriginIsNavigable) {
  EXPECT_EQ(page_url("quicksearch.html"), "orvelle-ui://app/quicksearch.html");
  const std::pair<const char*, bool> cases[] = {
      {"orvelle-ui://app/index.html", true},
      {"orvelle-ui://app/#/vault", true},
      {"ORVELLE-UI://app/index.html", true},
      {"orvelle-ui://evil/index.html", false},
      {"orvelle://app/index.html", false},
      {"https://app/index.html", false},
      {"about:blank", false},
      {"orvelle-ui:app/index.html", false},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(is_page_url(url), expected) << url;
}

TEST(PageAssets, RequestPathsMapIntoTheResourceTreeOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"/", "/com/orvelle/desktop/ui/index.html"},
      {"", "/com/orvelle/desktop/ui/index.html"},
      {"/quicksearch.html", "/com/orvelle/desktop/ui/quicksearch.html"},
      {"/assets/main-1.js", "/com/orvelle/desktop/ui/assets/main-1.js"},
      {"/../etc/passwd", nullptr},
      {"/assets/../index.html", nullptr},
      {"/assets//x.js", nullptr},
      {"/./index.html", nullptr},
      {"/assets\\x.js", nullptr},
      {"index.html", nullptr},
  };
  for (const auto& [path, expected] : cases) {
    auto resource = asset_resource_path(path);
    if (expected)
      EXPECT_EQ(resource, expected) << path;
    else
      EXPECT_FALSE(resource.has_value()) << path;
  }
  EXPECT_EQ(route_fallback_resource("/settings"), "/com/orvelle/desktop/ui/index.html");
  EXPECT_EQ(route_fallback_resource("/team/42/oauth-clients"),
            "/com/orvelle/desktop/ui/index.html");
  EXPECT_FALSE(route_fallback_resource("/assets/missing.js").has_value());
  EXPECT_FALSE(route_fallback_resource("/../settings").has_value());
  EXPECT_EQ(content_type_for("/x/index.html"), "text/html");
  EXPECT_EQ(content_type_for("/assets/a.js"), "text/javascript");
  EXPECT_EQ(content_type_for("/assets/inter.woff2"), "font/woff2");
  EXPECT_EQ(content_type_for("/LICENSE"), "application/octet-stream");
}

}  // namespace
}  // namespace orvelle
