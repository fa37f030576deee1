/*
 * Looks up request headers and path parameters, and turns a raw request target into a decoded path
 * and a query map. parse_target checks the target's shape, then runs percent_decode over the path
 * and over each query key and value. A '+' becomes a space only in the query.
 */
#include "http/request.h"

namespace orvelle::http {

std::string Request::header(std::string_view name) const {
  // The key must match exactly, so callers pass the name lower-cased; a missing header and an
  // empty one both give an empty string.
  auto it = headers.find(std::string(name));
  return it == headers.end() ? std::string() : it->second;
}

std::string Request::param(const std::string& name) const {
  auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

namespace {
// -1 marks a character that is not a hex digit, which percent_decode treats as malformed input.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

bool percent_decode(std::string_view in, std::string& out, bool plus_is_space) {
  // On failure `out` keeps whatever was decoded so far; callers go by the return value.
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '%') {
      // Two characters must follow the '%': "%4" (size 2, i 0) fails, while "%41" decodes to 'A'.
      if (i + 2 >= in.size()) return false;
      int hi = hex_value(in[i + 1]), lo = hex_value(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      // For example, "%2F" gives 2*16+15 = 47, a '/'.
      char decoded = static_cast<char>(hi * 16 + lo);
      if (decoded == '\0') return false;
      out.push_back(decoded);
      // Skips the two hex digits; the loop's own ++i then moves past the second one.
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return true;
}

bool parse_target(std::string_view target, std::string& path,
                  std::map<std::string, std::string>& query) {
  if (target.empty() || target.front() != '/') return false;
  // Control characters are refused raw as they are encoded (%00 below): Beast's parser lets none
  // through today, and the decoded path and query must not depend on that.
  for (unsigned char c : target) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  // Only the first '?' splits the target; any later '?' is part of the query text.
  auto q = target.find('?');
  std::string_view raw_path = target.substr(0, q);
  if (!percent_decode(raw_path, path, false)) return false;
  if (q == std::string_view::npos) return true;
  std::string_view rest = target.substr(q + 1);
  while (!rest.empty()) {
    auto amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    // Without another '&' the rest becomes empty, which ends the loop after this pair.
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    // Empty pairs from "&&" or a trailing '&' are skipped.
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    std::string key, value;
    // A pair without '=' is all key with an empty value: "?flag" gives flag = "".
    if (!percent_decode(pair.substr(0, eq), key, true)) return false;
    if (eq != std::string_view::npos && !percent_decode(pair.substr(eq + 1), value, true)) {
      return false;
    }
    // emplace keeps the first value of a repeated key: "?a=1&a=2" leaves a = "1".
    query.emplace(std::move(key), std::move(value));
  }
  return true;
}

}  // namespace orvelle::http
