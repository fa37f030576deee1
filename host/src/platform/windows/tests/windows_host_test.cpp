// The Windows start sequence up to the windows, with in-memory windows: start links, links a
// later start hands over (delivered to the pages, main window brought up), and the line for a
// shortcut another program holds.
#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "core/window_table.h"
#include "platform/windows/windows_host.h"
#include "tests/fake_windows.h"

namespace orvelle::win {
namespace {

using Links = std::vector<std::string>;

std::wstring unique_name(const wchar_t* what) {
  return std::wstring(L"com.orvelle.desktop.test.host.") + what + L"." +
         std::to_wstring(GetCurrentProcessId());
}

TEST(WindowsHost, AShortcutHeldElsewhereStartsWithoutItAndSaysSo) {
  HotkeyShortcut other_program([](const Shortcut&, KeyState) {});
  other_program.register_shortcut(kQuickSearchShortcut);
  orvelle::testing::FakeWindows windows;
  std::ostringstream log;
  WindowsHostServices services(windows, log, unique_name(L"shortcut"));
  ASSERT_TRUE(services.start({}));
  EXPECT_EQ(log.str(),
            "Orvelle: the quick-search shortcut Ctrl+Shift+K is unavailable (Ctrl+Shift+K is "
            "already registered by another program)\n");
  EXPECT_FALSE(services.shortcut().is_registered(kQuickSearchShortcut));
}

TEST(WindowsHost, StartLinksAndLinksOfALaterStart) {
  orvelle::testing::FakeWindows windows;
  auto& main = windows.add(std::string(kMainWindow));
  windows.add(std::string(kQuickSearchWindow));
  std::ostringstream log;
  const std::wstring name = unique_name(L"links");
  WindowsHostServices services(windows, log, name);
  ASSERT_TRUE(services.start({"orvelle://join-org/abc#key", "C:\\notes.txt"}));
  EXPECT_EQ(services.deep_links().start_links(), (Links{"orvelle://join-org/abc#key"}));
  EXPECT_TRUE(services.shortcut().is_registered(kQuickSearchShortcut));

  // A later start, on another thread while this one runs its message loop.
  bool handed_over = false;
  std::atomic<bool> done = false;
  std::thread later([&] {
    handed_over = SingleInstance::claim(name, {"orvelle://vault/items", "https://x.example"},
                                        nullptr) == nullptr;
    done = true;
  });
  while (!done) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(5);
  }
  later.join();
  EXPECT_TRUE(handed_over);
  ASSERT_EQ(main.events.size(), 1u);
  EXPECT_EQ(main.events[0], R"({"event":"deep-links-opened","payload":["orvelle://vault/items"]})");
  EXPECT_EQ(main.log, (std::vector<std::string>{"show", "set_focus"}));
  EXPECT_EQ(log.str(),
            "Orvelle: ignoring \"C:\\notes.txt\": it is not an orvelle: link\n"
            "Orvelle: ignoring \"https://x.example\": it is not an orvelle: link\n");
}

}  // namespace
}  // namespace orvelle::win
