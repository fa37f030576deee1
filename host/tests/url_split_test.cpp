// The portable URL reading that Windows builds use in place of GLib's parser. The same table
// runs on Linux (next to the differential test against GLib) and under Wine.
#include "core/url_split.h"

#include <gtest/gtest.h>

namespace orvelle {
namespace {

struct Case {
  const char* url;
  bool valid;
  const char* scheme = "";
  const char* host = "";
};

TEST(UrlSplit, ReadsSchemeAndHostLikeTheStrictParser) {
  const Case cases[] = {
      {"https://vault.example.com/api/auth/login", true, "https", "vault.example.com"},
      {"HTTPS://Example.COM/", true, "https", "Example.COM"},
      {"http://127.0.0.1:8787/api", true, "http", "127.0.0.1"},
      {"http://[::1]:8080/x?y#z", true, "http", "::1"},
      {"http://[fe80::1%25eth0]/", true, "http", "fe80::1%eth0"},
      {"http://user:pass@host:1/", true, "http", "host"},
      {"http://ex%41mple.com/", true, "http", "exAmple.com"},
      {"http:///path-only", true, "http", ""},
      {"https:example.com", true, "https", ""},
      {"mailto:help@example.com", true, "mailto", ""},
      {"orvelle://join-org/abc#key", true, "orvelle", "join-org"},
      {"a+b.c-d://x", true, "a+b.c-d", "x"},
      {"http://h:/", true, "http", "h"},
      {"http://h:65535/", true, "http", "h"},
      {"http://h/caf%C3%A9", true, "http", "h"},
      // hosts that decode to text with a zone GLib does not count as an address
      {"p://%3A%3A%2525", true, "p", "::%25"},
      {"p://1%3A%3A%25eth0", true, "p", "1::%eth0"},
      {"p://%3A%3Affff%3A1.2.3.4%25x", true, "p", "::ffff:1.2.3.4%x"},
      // refused
      {"", false},
      {"//example.com/x", false},
      {" https://example.com", false},
      {"1http://x", false},
      {"http://h:65536/", false},
      {"http://h:8a/", false},
      {"http://h:+80/", false},
      {"http://[::1/", false},
      {"http://[1.2.3.4]/", false},
      {"http://[fe80::1%eth0]/", false},
      {"http://%31.2.3.4/", false},  // an IP address may not be %-encoded
      {"http://h/%zz", false},
      {"http://h/%4", false},
      {"http://h/%00", false},
      {"http://h/%C3", false},
      {"http://h/?q=%FF", false},
      {"http://h/#%", false},
      {"http://us%er@h/", false},
  };
  for (const Case& c : cases) {
    const auto parts = split_absolute_url(c.url);
    ASSERT_EQ(parts.has_value(), c.valid) << c.url;
    if (!parts) continue;
    EXPECT_EQ(parts->scheme, c.scheme) << c.url;
    EXPECT_EQ(parts->host, c.host) << c.url;
  }
}

TEST(UrlSplit, IpAddresses) {
  for (const char* yes : {"1.2.3.4", "0.0.0.0", "255.255.255.255", "::", "::1", "1::",
                          "1:2:3:4:5:6:7:8", "::ffff:1.2.3.4", "1:2:3:4:5:6:1.2.3.4",
                          "fe80::1%eth0", "1:2:3:4:5:6:7::"})
    EXPECT_TRUE(is_ip_address(yes)) << yes;
  for (const char* no : {"", "1.2.3", "1.2.3.4.5", "01.2.3.4", "1.2.3.256", "1::2::3", "g::1",
                         "12345::", ":1", "1:", "1:2:3:4:5:6:7:8:9", "fe80::1%", "host",
                         "::%25", "1::%eth0", "::1.2.3.4%eth0"})
    EXPECT_FALSE(is_ip_address(no)) << no;
}

TEST(UrlSplit, NonAsciiHostsAreLeftForIdnaConversion) {
  const auto parts = split_absolute_url("https://b\xC3\xBC" "cher.example/");
  ASSERT_TRUE(parts.has_value());
  EXPECT_FALSE(parts->host_is_ascii);
  EXPECT_EQ(parts->host, "b\xC3\xBC" "cher.example");
}

}  // namespace
}  // namespace orvelle
