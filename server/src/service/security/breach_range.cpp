/*
 * Builds an in-memory table of SHA-1 hashes grouped by their first five hex digits and answers one
 * group at a time. load reads a file, or the embedded list when no path is given, and hands the
 * text to parse. parse checks every line and appends each hash to the response text of its prefix;
 * range then looks up a single prefix. A bad line throws with the source name and line number, so
 * a broken list stops loading.
 */
#include "service/security/breach_range.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orvelle {

namespace embedded {
extern const std::string_view kShippedBreachList;
}

namespace {
bool all_hex(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c); });
}
std::string upper(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}
}  // namespace

BreachRange BreachRange::load(const std::string& path) {
  if (path.empty()) return parse(embedded::kShippedBreachList, "the shipped breach list");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Could not read the breach list " + path + ".");
  std::stringstream buffer;
  buffer << in.rdbuf();
  return parse(buffer.str(), path);
}

BreachRange BreachRange::parse(std::string_view text, const std::string& source) {
  BreachRange out;
  std::size_t line_no = 0;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // The last line may lack a newline; text then becomes empty and the loop ends after this line.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    ++line_no;
    // Trimming both ends also removes the CR of CRLF files and any surrounding spaces.
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
      line.remove_suffix(1);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front())))
      line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    auto colon = line.find(':');
    std::string_view hash = line.substr(0, colon);
    // Without a colon the count is "1". The count is kept as the digits given, never converted, so
    // "007" stays "007".
    std::string count = "1";
    if (colon != std::string_view::npos) {
      count = std::string(line.substr(colon + 1));
      if (count.empty() || !std::all_of(count.begin(), count.end(), ::isdigit)) {
        throw std::runtime_error(source + " line " + std::to_string(line_no) +
                                 ": the count after ':' must be a number.");
      }
    }
    if (hash.size() != 40 || !all_hex(hash)) {
      throw std::runtime_error(source + " line " + std::to_string(line_no) +
                               ": expected a SHA-1 hash of 40 hexadecimal digits.");
    }
    std::string h = upper(hash);
    // E.g. a hash starting "abcde" with count 2 is upper-cased, filed under "ABCDE", and adds its
    // remaining 35 digits, ":2" and CRLF. A repeated hash adds a second line.
    out.by_prefix_[h.substr(0, 5)] += h.substr(5) + ":" + count + "\r\n";
    // Counts accepted lines, duplicates included.
    ++out.count_;
  }
  return out;
}

std::optional<std::string> BreachRange::range(std::string_view prefix) const {
  if (prefix.size() != 5 || !all_hex(prefix)) return std::nullopt;
  auto it = by_prefix_.find(upper(prefix));
  // A well-formed prefix with no hashes answers an empty string, not nullopt. Lower-case prefixes
  // match because both keys and the lookup are upper-cased.
  return it == by_prefix_.end() ? std::string() : it->second;
}

}  // namespace orvelle
