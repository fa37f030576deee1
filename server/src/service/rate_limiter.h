// Counts failures per key inside a sliding window (failed sign-ins per e-mail address and per
// client address, and the like). Kept in the database (`rate_limit_events`), so every service
// instance on it sees the same counts and a restart does not reset them. Keys are stored as
// SHA-256 digests. Limiters with different windows must use keys with different prefixes.
#pragma once

#include <chrono>
#include <string>

#include "storage/database.h"
#include "util/clock.h"

namespace orvelle {

class RateLimiter {
 public:
  RateLimiter(storage::Database& db, const Clock& clock, std::chrono::minutes window)
      : db_(db), clock_(clock), window_(window) {}

  bool blocked(const std::string& key, int limit);
  void record_failure(const std::string& key);
  void clear(const std::string& key);
  std::chrono::minutes window() const { return window_; }

 private:
  std::string window_start() const;

  storage::Database& db_;
  const Clock& clock_;
  std::chrono::minutes window_;
};

}  // namespace orvelle
