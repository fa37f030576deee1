// A local stand-in for a k-anonymity breach range service: SHA-1 hashes loaded from a file,
// answered per five-hex-digit prefix as "SUFFIX:COUNT" lines with CRLF endings.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orvelle {

class BreachRange {
 public:
  // Loads `path`, or the list shipped inside the binary when `path` is empty. Lines hold 40 hex
  // digits, optionally followed by ":COUNT"; blank lines and lines starting with '#' are skipped.
  // Throws std::runtime_error naming the file and line when it cannot be used.
  static BreachRange load(const std::string& path);
  static BreachRange parse(std::string_view text, const std::string& source);

  // The response text for a prefix of exactly five hex digits; nullopt when it is not one.
  std::optional<std::string> range(std::string_view prefix) const;
  std::size_t size() const { return count_; }

 private:
  std::map<std::string, std::string> by_prefix_;
  std::size_t count_ = 0;
};

}  // namespace orvelle
