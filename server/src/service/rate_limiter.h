// Counts failures per key inside a sliding window (failed sign-ins per e-mail address and per
// client address). Kept in memory: a restart forgets it, which only ever helps a real user.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "util/clock.h"

namespace orvelle {

class RateLimiter {
 public:
  RateLimiter(const Clock& clock, std::chrono::minutes window) : clock_(clock), window_(window) {}

  bool blocked(const std::string& key, int limit);
  void record_failure(const std::string& key);
  void clear(const std::string& key);
  std::chrono::minutes window() const { return window_; }

 private:
  void prune(std::deque<Clock::time_point>& times);

  const Clock& clock_;
  std::chrono::minutes window_;
  std::mutex mutex_;
  std::map<std::string, std::deque<Clock::time_point>> failures_;
};

}  // namespace orvelle
