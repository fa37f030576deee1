/*
 * Turns D-Bus signals into lock reasons, names each reason for the event payload, and converts the
 * chosen idle minutes into milliseconds.
 */
#include "core/system_lock.h"

namespace orvelle {

std::string_view lock_reason_name(LockReason reason) {
  switch (reason) {
    case LockReason::SessionLocked:
      return "session-locked";
    case LockReason::Sleep:
      return "sleep";
    case LockReason::ScreenSaver:
      return "screensaver";
    case LockReason::Idle:
      return "idle";
    case LockReason::Tray:
      return "tray";
  }
  return "unknown";
}

std::optional<LockReason> lock_reason_for(const SystemSignal& signal) {
  if (signal.interface == "org.freedesktop.login1.Session" && signal.member == "Lock")
    return LockReason::SessionLocked;
  if (signal.interface == "org.freedesktop.login1.Manager" && signal.member == "PrepareForSleep")
    return signal.flag ? std::optional(LockReason::Sleep) : std::nullopt;
  if ((signal.interface == "org.freedesktop.ScreenSaver" ||
       signal.interface == "org.gnome.ScreenSaver") &&
      signal.member == "ActiveChanged")
    return signal.flag ? std::optional(LockReason::ScreenSaver) : std::nullopt;
  return std::nullopt;
}

std::optional<long long> idle_lock_after_ms(int lock_after_minutes, long long second_ms) {
  // Zero or negative minutes mean never; 5 minutes with a 1000 ms second gives 5 × 60 × 1000 =
  // 300000.
  if (lock_after_minutes <= 0) return std::nullopt;
  // The value is widened to long long before multiplying, so the product is not computed in int.
  return static_cast<long long>(lock_after_minutes) * 60 * second_ms;
}

}  // namespace orvelle
