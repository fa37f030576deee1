// libFuzzer target: a URL as the scope checks read it. The Linux build reads it with GLib, other
// platforms with the portable splitter; both must read the same text the same way (validity,
// scheme and host), so a URL allowed on one platform is allowed on all. Non-ASCII host names are
// left out: their IDNA conversion is the platform's.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/url_scope.h"
#include "core/url_split.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view url(reinterpret_cast<const char*>(data), size);
  const auto portable = orvelle::split_absolute_url(url);
  const orvelle::ParsedUrl glib = orvelle::parse_url(url);
  if (portable && !portable->host_is_ascii) return 0;
  if (portable.has_value() != glib.valid) std::abort();
  if (glib.valid && (portable->scheme != glib.scheme || portable->host != glib.host)) std::abort();
  return 0;
}
