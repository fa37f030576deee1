/*
 * Tests how the quick-search shortcut and window events act on a FakeWindows set that holds a main
 * and a quicksearch window. Each fake window records the names of the steps called on it in log,
 * and the flags visible, focused, queries_fail and failing_step set what the handlers see. The
 * tests check the show and hide toggle, closing on focus loss, and that a failing step or a
 * missing window does not stop the handlers. ends_unlocked_page is checked on its own against a
 * table of window labels and events.
 */
#include "core/window_rules.h"

#include <gtest/gtest.h>

#include "fake_windows.h"

namespace orvelle {
namespace {

using testing::FakeWindow;
using testing::FakeWindows;
using Steps = std::vector<std::string>;

class ShortcutTest : public ::testing::Test {
 protected:
  // Declared before main and quick, so the map exists when their references into it are taken
  // during member initialisation.
  FakeWindows windows;
  FakeWindow& main = windows.add("main");
  FakeWindow& quick = windows.add("quicksearch");

  // Presses the quick-search shortcut unless another one is given.
  void press(Shortcut s = kQuickSearchShortcut) { handle_shortcut(windows, s, KeyState::Pressed); }
};

// The first press shows the window, and the second finds it visible and focused, so it hides it.
// The third shows it again and centres it first, just as the first press did. The main window is
// never touched.
TEST_F(ShortcutTest, ThreePressesShowHideShowCentredEachTime) {
  press();
  EXPECT_EQ(quick.log, (Steps{"center", "show", "set_focus"}));
  EXPECT_TRUE(quick.visible && quick.focused);
  press();
  EXPECT_FALSE(quick.visible);
  press();
  EXPECT_EQ(quick.log,
            (Steps{"center", "show", "set_focus", "hide", "center", "show", "set_focus"}));
  EXPECT_TRUE(main.log.empty());
}

// Hiding needs the window to be both visible and focused. When it is visible but unfocused, it is
// shown and focused instead.
TEST_F(ShortcutTest, VisibleButUnfocusedIsBroughtForwardNotHidden) {
  quick.visible = true;
  quick.focused = false;
  press();
  EXPECT_EQ(quick.log, (Steps{"center", "show", "set_focus"}));
}

// A key release, and presses whose modifiers or key differ, must leave the window untouched.
TEST_F(ShortcutTest, ReleasesAndOtherShortcutsDoNothing) {
  handle_shortcut(windows, kQuickSearchShortcut, KeyState::Released);
  for (const Shortcut& other :
       {Shortcut{kControl | kAlt, 'K'}, Shortcut{kControl, 'K'},
        Shortcut{kControl | kShift | kAlt, 'K'}, Shortcut{kControl | kShift, 'J'}})
    press(other);
  EXPECT_TRUE(quick.log.empty());
}

// When the visible and focused queries fail, the window is treated as hidden, so the press shows
// it even though the flags say it is up.
TEST_F(ShortcutTest, FailedQueriesCountAsHiddenAndUnfocused) {
  quick.visible = quick.focused = true;
  quick.queries_fail = true;
  press();
  EXPECT_EQ(quick.log, (Steps{"center", "show", "set_focus"}));
}

// Each of the three steps is made to fail in turn, and the log must still list all three in order.
TEST_F(ShortcutTest, AFailingStepDoesNotStopTheNextOnes) {
  for (const std::string failing : {"center", "show", "set_focus"}) {
    quick.log.clear();
    quick.visible = quick.focused = false;
    quick.failing_step = failing;
    press();
    EXPECT_EQ(quick.log, (Steps{"center", "show", "set_focus"})) << failing;
  }
}

TEST_F(ShortcutTest, NoQuickSearchWindowIsNotAnError) {
  windows.windows.erase("quicksearch");
  EXPECT_NO_THROW(press());
  EXPECT_TRUE(main.log.empty());
}

// Focus loss on the main window and every other event on the quick-search window change nothing.
// Only focus loss on the quick-search window hides it, and a failing hide must not throw.
TEST_F(ShortcutTest, FocusLossHidesOnlyTheQuickSearchWindow) {
  quick.visible = main.visible = true;
  handle_window_event(windows, "main", WindowEvent::FocusLost);
  for (WindowEvent other : {WindowEvent::FocusGained, WindowEvent::Moved, WindowEvent::Resized,
                            WindowEvent::CloseRequested, WindowEvent::ThemeChanged})
    handle_window_event(windows, "quicksearch", other);
  EXPECT_TRUE(main.log.empty());
  EXPECT_TRUE(quick.log.empty());

  handle_window_event(windows, "quicksearch", WindowEvent::FocusLost);
  EXPECT_EQ(quick.log, (Steps{"hide"}));

  quick.failing_step = "hide";
  EXPECT_NO_THROW(handle_window_event(windows, "quicksearch", WindowEvent::FocusLost));
}

// Only the main page holds the unlocked vault; the quick-search page reloading ends nothing.
TEST(UnlockedPage, EndsWhenTheMainWindowGoesOrItsPageUnloads) {
  const struct {
    const char* label;
    WindowEvent event;
    bool ends;
  } cases[] = {
      {"main", WindowEvent::Destroyed, true},
      {"main", WindowEvent::PageUnloaded, true},
      {"main", WindowEvent::CloseRequested, false},
      {"main", WindowEvent::FocusLost, false},
      {"quicksearch", WindowEvent::Destroyed, false},
      {"quicksearch", WindowEvent::PageUnloaded, false},
  };
  // On a mismatch, the failure message shows the label and the event's enum value.
  for (const auto& c : cases)
    EXPECT_EQ(ends_unlocked_page(c.label, c.event), c.ends)
        << c.label << " " << static_cast<int>(c.event);
}

}  // namespace
}  // namespace orvelle
