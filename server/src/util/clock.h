// The service's idea of "now". Tests move it forward to exercise time rules (retention, old
// items, rate-limit windows) without waiting.
#pragma once

#include <atomic>
#include <chrono>

namespace orvelle {

class Clock {
 public:
  using time_point = std::chrono::system_clock::time_point;

  time_point now() const {
    return std::chrono::system_clock::now() + std::chrono::milliseconds(offset_ms_.load());
  }
  void advance(std::chrono::milliseconds by) { offset_ms_ += by.count(); }

 private:
  std::atomic<long long> offset_ms_{0};
};

}  // namespace orvelle
