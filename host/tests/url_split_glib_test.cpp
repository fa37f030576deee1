// Windows builds read URLs with url_split.h instead of GLib's parser. Here both read the same
// texts, built at random from the pieces where URL parsers tend to differ (brackets, escapes,
// ports, IP addresses, user info, bytes that are not UTF-8), and must agree on validity, scheme
// and host. Non-ASCII host names are left out: their IDNA conversion is the platform's.
#include <gtest/gtest.h>

#include <iterator>
#include <random>

#include "core/url_scope.h"
#include "core/url_split.h"

namespace orvelle {
namespace {

TEST(UrlSplit, AgreesWithGlibOnRandomUrls) {
  static const char* const kPieces[] = {
      "http", "HTTPS", "a", ":", "//", "/", "?", "#", "@", "[", "]", "%", "%25", "%3A", "%41",
      "%00", "%zz", "%C3%A9", "%FF", "1", "0", "255", "256", "01", ".", "::", "::1", "fe80",
      "ffff", "1.2.3.4", "x", "-", "+", " ", "\xC3\xA9", "\xFF", "80", "65535", "65536", "host",
      "example.com", "127.0.0.1", ";", "[::1]", "[::ffff:1.2.3.4]", "[fe80::1%25eth0]",
      "[1:2:3:4:5:6:7:8]", "[1:2:3:4:5:6:7:8:9]", "[1::2::3]"};
  std::mt19937 random(20261216);
  int compared = 0;
  for (int i = 0; i < 100000; ++i) {
    std::string url = random() % 2 ? (random() % 2 ? "http://" : "s:") : "";
    const int pieces = 1 + static_cast<int>(random() % 8);
    for (int k = 0; k < pieces; ++k) url += kPieces[random() % std::size(kPieces)];
    const auto portable = split_absolute_url(url);
    if (portable && !portable->host_is_ascii) continue;
    const ParsedUrl glib = parse_url(url);
    ++compared;
    ASSERT_EQ(portable.has_value(), glib.valid) << url;
    if (!glib.valid) continue;
    ASSERT_EQ(portable->scheme, glib.scheme) << url;
    ASSERT_EQ(portable->host, glib.host) << url;
  }
  EXPECT_GT(compared, 90000);
}

TEST(UrlSplit, AgreesWithGlibOnIpAddresses) {
  for (const char* text : {":", "::", ":::", "1:", ":1", "1::", "a:b", "1:2:3:4:5:6:7:8",
                           "1:2:3:4:5:6:7:8:9", "1::2::3", "::ffff:1.2.3.4", "1.2.3.4", "01.2.3.4",
                           "1.2.3", "1.2.3.4.5", "fe80::1%eth0", "fe80::1%", "g::1", "12345::",
                           "1:2:3:4:5:6:7::", "::1:2:3:4:5:6:7", "1:2:3:4:5:6:1.2.3.4",
                           "1:2:3:4:5:6:7:1.2.3.4", "1.2.3.4::", "0.0.0.0", "1.2.3.04"}) {
    const std::string url = std::string("http://") + (std::string(text).find(':') == std::string::npos
                                                          ? text
                                                          : "[" + std::string(text) + "]") + "/";
    EXPECT_EQ(split_absolute_url(url).has_value(), parse_url(url).valid) << url;
  }
}

// Encoded hosts that decode to an address followed by a zone; the first was found by fuzzing.
TEST(UrlSplit, AgreesWithGlibOnEncodedHostsWithAZone) {
  for (const char* url : {"p://%3A%3A%2525", "p://%3A%3A%25a", "p://1%3A%3A%25eth0",
                          "p://1%3A2%3A%3A%25x", "p://%3A%3A1.2.3.4%25x", "p://%3A%3A1%25eth0",
                          "p://1%3A%3A2%25x", "p://%3A%25x", "p://%3A%3A%25"}) {
    const auto portable = split_absolute_url(url);
    const ParsedUrl glib = parse_url(url);
    ASSERT_EQ(portable.has_value(), glib.valid) << url;
    if (glib.valid) {
      EXPECT_EQ(portable->host, glib.host) << url;
    }
  }
}

}  // namespace
}  // namespace orvelle
