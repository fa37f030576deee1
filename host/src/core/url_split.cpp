/*
 * Splits an absolute URL into a lower-case scheme and a host, refusing whatever a strict URI
 * parser would refuse: bad %-escapes, decoded text that is not UTF-8 or holds a NUL, malformed IP
 * literals, %-encoded IP addresses and ports above 65535. split_absolute_url reads the scheme,
 * then the authority (userinfo, host, port), then checks that fragment, query and path each
 * decode. The host takes one of three paths: a bracketed IPv6 literal, a bare address that starts
 * with a digit, or a name that is decoded and must not turn into an address. Every helper is a
 * pure function on string_views with no shared state.
 */
#include "core/url_split.h"

namespace orvelle {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Only valid after is_hex has accepted c; OR-ing 0x20 folds 'A'-'F' onto 'a'-'f', so 'B' gives 11.
int hex_value(char c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF) without NUL bytes.
bool is_utf8_without_nul(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0) return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t length;
    unsigned code;
    unsigned minimum;
    // The lead byte's high bits give the sequence length and its low bits start the code point;
    // minimum is the smallest value that needs that many bytes, so a smaller result is an overlong
    // form.
    if ((c & 0xE0) == 0xC0) {
      length = 2, code = c & 0x1F, minimum = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3, code = c & 0x0F, minimum = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4, code = c & 0x07, minimum = 0x10000;
    } else {
      return false;
    }
    // A sequence cut short by the end of the text is refused rather than read past the end.
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Example: C0 80 decodes to 0, which is below the two-byte minimum of 0x80, so it is refused
    // as overlong.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// Decodes %-escapes; a '%' not followed by two hex digits, or a result that is not UTF-8 text
// without NUL, refuses the whole URL.
std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // i + 2 >= size means fewer than two characters follow the '%', so a trailing "%4" refuses the
    // URL while "%41" decodes to 'A'.
    if (i + 2 >= text.size() || !is_hex(text[i + 1]) || !is_hex(text[i + 2])) return std::nullopt;
    out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
    i += 2;
  }
  // The check runs on the decoded bytes, so "%00" or a lone "%C3" fails even though each escape is
  // well formed.
  if (!is_utf8_without_nul(out)) return std::nullopt;
  return out;
}

bool is_ipv4(std::string_view text) {
  int segments = 0;
  std::size_t i = 0;
  while (true) {
    if (i >= text.size() || !is_digit(text[i])) return false;
    if (text[i] == '0' && i + 1 < text.size() && is_digit(text[i + 1])) return false;
    int octet = 0;
    for (; i < text.size() && is_digit(text[i]); ++i) {
      octet = octet * 10 + (text[i] - '0');
      // Checking after each digit stops long digit runs before the int can overflow.
      if (octet > 255) return false;
    }
    ++segments;
    // Exactly four segments are needed: "1.2.3" ends after three and fails, and a dot after the
    // fourth is refused on the next line.
    if (i == text.size()) return segments == 4;
    if (text[i] != '.' || segments == 4) return false;
    ++i;
  }
}

bool is_ipv6(std::string_view text) {
  // GLib's parser counts a lone colon as an address; give the same answer.
  if (text == ":") return true;
  // The zone after '%' must not be empty; only the part before it is then checked as an address.
  if (const std::size_t zone = text.find('%'); zone != std::string_view::npos) {
    if (zone + 1 == text.size()) return false;
    text = text.substr(0, zone);
    // GLib takes a zone only right after a hex group: "1::%eth0" and "::1.2.3.4%eth0" are no
    // addresses to it, so a host that decodes to one of them is a name, not a %-encoded address.
    if (text.ends_with("::") || text.find('.') != std::string_view::npos) return false;
  }
  int groups = 0;
  bool compressed = false;
  std::size_t i = 0;
  if (text.starts_with("::")) {
    compressed = true;
    i = 2;
    // "::" on its own is accepted as a complete address.
    if (i == text.size()) return true;
  } else if (text.starts_with(":")) {
    return false;
  }
  while (i < text.size()) {
    // A trailing dotted quad stands for the last two groups.
    const std::size_t next_colon = text.find(':', i);
    const std::string_view piece = text.substr(i, next_colon == std::string_view::npos
                                                      ? std::string_view::npos
                                                      : next_colon - i);
    // A dotted quad is taken only as the last piece, the one with no colon after it.
    if (next_colon == std::string_view::npos && piece.find('.') != std::string_view::npos) {
      if (!is_ipv4(piece)) return false;
      groups += 2;
      break;
    }
    if (piece.empty() || piece.size() > 4) return false;
    for (char c : piece)
      if (!is_hex(c)) return false;
    ++groups;
    if (next_colon == std::string_view::npos) break;
    i = next_colon + 1;
    if (i < text.size() && text[i] == ':') {
      // A second "::" is refused, since only one run of groups may be compressed.
      if (compressed) return false;
      compressed = true;
      ++i;
      if (i == text.size()) break;
    } else if (i == text.size()) {
      return false;  // a single trailing colon
    }
  }
  return compressed ? groups <= 7 : groups == 8;
}

std::optional<std::string> parse_ip_literal(std::string_view host) {
  // The caller has already seen the opening '['; this requires the closing ']' to be the last
  // character.
  if (host.size() < 2 || host.back() != ']') return std::nullopt;
  std::string_view address = host.substr(1, host.size() - 2);
  std::string zone;
  if (const std::size_t percent = address.find('%'); percent != std::string_view::npos) {
    // The zone is introduced by an encoded "%", i.e. "%25", and is not empty.
    if (address.size() - percent < 4 || address.substr(percent + 1, 2) != "25")
      return std::nullopt;
    auto decoded = percent_decode(address.substr(percent + 3));
    if (!decoded) return std::nullopt;
    zone = "%" + *decoded;
    address = address.substr(0, percent);
  }
  if (address.find(':') == std::string_view::npos || !is_ipv6(address)) return std::nullopt;
  return std::string(address) + zone;
}

bool parse_port(std::string_view text) {
  if (text.empty() || !is_digit(text.front())) return false;
  unsigned long value = 0;
  for (char c : text) {
    if (!is_digit(c)) return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
    // The bound is checked after each digit, so "65536" fails early without overflowing; leading
    // zeros such as "0080" still pass.
    if (value > 65535) return false;
  }
  return true;
}

}  // namespace

bool is_ip_address(std::string_view text) {
  // A colon anywhere selects the IPv6 rules; otherwise the text must be a dotted quad.
  return text.find(':') != std::string_view::npos ? is_ipv6(text) : is_ipv4(text);
}

std::optional<UrlParts> split_absolute_url(std::string_view url) {
  UrlParts parts;
  std::size_t p = 0;
  // A scheme is a letter followed by letters, digits, '.', '+' or '-'; p == 0 means the first
  // character was not a letter, and p reaching the end means no ':' follows.
  while (p < url.size() &&
         (is_alpha(url[p]) ||
          (p > 0 && (is_digit(url[p]) || url[p] == '.' || url[p] == '+' || url[p] == '-'))))
    ++p;
  if (p == 0 || p >= url.size() || url[p] != ':') return std::nullopt;
  for (char c : url.substr(0, p))
    parts.scheme.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
  std::string_view rest = url.substr(p + 1);

  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    // The authority ends at the first '/', '?' or '#', or runs to the end of the text when none
    // appears.
    const std::size_t authority_end = std::min(rest.find_first_of("/?#"), rest.size());
    std::string_view authority = rest.substr(0, authority_end);
    if (const std::size_t at = authority.find('@'); at != std::string_view::npos) {
      // The userinfo only has to decode; it is then dropped and plays no part in the result.
      if (!percent_decode(authority.substr(0, at))) return std::nullopt;
      authority.remove_prefix(at + 1);
    }
    std::size_t colon = std::string_view::npos;
    // For a bracketed host the port colon counts only directly after ']', so the colons inside
    // "[::1]:8080" are not taken for a port.
    if (authority.starts_with("[")) {
      const std::size_t bracket = authority.find(']');
      if (bracket != std::string_view::npos && bracket + 1 < authority.size() &&
          authority[bracket + 1] == ':')
        colon = bracket + 1;
    } else {
      colon = authority.find(':');
    }
    const std::string_view host = authority.substr(0, colon);
    if (host.starts_with("[")) {
      auto literal = parse_ip_literal(host);
      if (!literal) return std::nullopt;
      parts.host = *literal;
    } else if (!host.empty() && is_digit(host.front()) && is_ip_address(host)) {
      parts.host = std::string(host);
    } else {
      auto decoded = percent_decode(host);
      // An IP address may not be %-encoded: if it was not one before, it must not be one now.
      if (!decoded || is_ip_address(*decoded)) return std::nullopt;
      parts.host = std::move(*decoded);
      // Only decoded names can clear host_is_ascii; literal and bare addresses keep it true.
      for (char c : parts.host)
        if (static_cast<unsigned char>(c) >= 0x80) parts.host_is_ascii = false;
    }
    // An empty port after the colon, as in "host:", is accepted; only non-empty port text must be
    // a number.
    if (colon != std::string_view::npos && colon + 1 < authority.size() &&
        !parse_port(authority.substr(colon + 1)))
      return std::nullopt;
    rest.remove_prefix(authority_end);
  }

  // Path, query and fragment need only decode.
  const std::size_t hash = rest.find('#');
  // The fragment starts at the first '#' and the query at the first '?' before it; each piece is
  // decoded only to check it, and the result is discarded.
  if (hash != std::string_view::npos && !percent_decode(rest.substr(hash + 1))) return std::nullopt;
  const std::string_view before_fragment = rest.substr(0, hash);
  const std::size_t question = before_fragment.find('?');
  if (question != std::string_view::npos && !percent_decode(before_fragment.substr(question + 1)))
    return std::nullopt;
  if (!percent_decode(before_fragment.substr(0, question))) return std::nullopt;
  return parts;
}

}  // namespace orvelle
