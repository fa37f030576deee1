#include "service/rate_limiter.h"

namespace orvelle {

void RateLimiter::prune(std::deque<Clock::time_point>& times) {
  auto cutoff = clock_.now() - window_;
  while (!times.empty() && times.front() <= cutoff) times.pop_front();
}

bool RateLimiter::blocked(const std::string& key, int limit) {
  std::lock_guard lock(mutex_);
  auto it = failures_.find(key);
  if (it == failures_.end()) return false;
  prune(it->second);
  if (it->second.empty()) {
    failures_.erase(it);
    return false;
  }
  return static_cast<int>(it->second.size()) >= limit;
}

void RateLimiter::record_failure(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto& times = failures_[key];
  prune(times);
  times.push_back(clock_.now());
}

void RateLimiter::clear(const std::string& key) {
  std::lock_guard lock(mutex_);
  failures_.erase(key);
}

}  // namespace orvelle
