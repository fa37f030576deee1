#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/system_lock.h"
#include "core/tray_menu.h"

namespace orvelle {
namespace {

TEST(SystemLock, SignalsThatLockAndThoseThatDoNot) {
  struct Case {
    SystemSignal signal;
    std::optional<LockReason> reason;
  };
  const std::vector<Case> cases{
      {{"org.freedesktop.login1.Session", "Lock"}, LockReason::SessionLocked},
      {{"org.freedesktop.login1.Session", "Unlock"}, std::nullopt},
      {{"org.freedesktop.login1.Manager", "PrepareForSleep", true}, LockReason::Sleep},
      {{"org.freedesktop.login1.Manager", "PrepareForSleep", false}, std::nullopt},  // waking up
      {{"org.freedesktop.login1.Manager", "PrepareForShutdown", true}, std::nullopt},
      {{"org.freedesktop.ScreenSaver", "ActiveChanged", true}, LockReason::ScreenSaver},
      {{"org.gnome.ScreenSaver", "ActiveChanged", true}, LockReason::ScreenSaver},
      {{"org.gnome.ScreenSaver", "ActiveChanged", false}, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lock_reason_for(c.signal), c.reason)
        << c.signal.interface << "." << c.signal.member << "(" << c.signal.flag << ")";
  EXPECT_EQ(lock_reason_name(LockReason::Sleep), "sleep");
}

TEST(SystemLock, IdleLimitScalesWithTheLengthOfASecond) {
  EXPECT_EQ(idle_lock_after_ms(0, 1000), std::nullopt);
  EXPECT_EQ(idle_lock_after_ms(15, 1000), 900000);
  EXPECT_EQ(idle_lock_after_ms(1, 10), 600);
}

struct RecordingTarget : TrayTarget {
  std::vector<std::string> calls;
  void open_main() override { calls.push_back("open_main"); }
  void show_quick_search() override { calls.push_back("show_quick_search"); }
  void lock() override { calls.push_back("lock"); }
  void quit() override { calls.push_back("quit"); }
};

TEST(TrayMenu, EachEntryDoesWhatItSays) {
  RecordingTarget target;
  std::vector<std::string> labels;
  for (const auto& entry : tray_menu()) {
    labels.emplace_back(entry.label);
    run_tray_action(entry.action, target);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Open Orvelle", "Quick search", "Lock", "Quit"}));
  EXPECT_EQ(target.calls,
            (std::vector<std::string>{"open_main", "show_quick_search", "lock", "quit"}));
}

}  // namespace
}  // namespace orvelle
