// When the vault locks on its own: the session locks, the machine is about to sleep, the screen
// saver starts, or nobody touched either window for the chosen time. The host turns each into
// the `lock-requested` event (payload `{ "reason": … }`) for the main page, which runs its lock
// operation.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvelle {

inline constexpr std::string_view kLockRequestedEvent = "lock-requested";

enum class LockReason { SessionLocked, Sleep, ScreenSaver, Idle, Tray };

std::string_view lock_reason_name(LockReason reason);

// A D-Bus signal the host listens to, reduced to what decides: its interface, its member and
// its first boolean argument (false when it has none).
struct SystemSignal {
  std::string_view interface;
  std::string_view member;
  bool flag = false;
};

// logind's Session.Lock, Manager.PrepareForSleep(true) and a screen saver's ActiveChanged(true)
// lock; waking up, the screen saver ending and everything else do not.
std::optional<LockReason> lock_reason_for(const SystemSignal& signal);

// Milliseconds of inactivity after which the vault locks, or nullopt for "never".
// `second_ms` is the length of a second (1000; tests shorten it).
std::optional<long long> idle_lock_after_ms(int lock_after_minutes, long long second_ms);

}  // namespace orvelle
