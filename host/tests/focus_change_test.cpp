#include "core/focus_change.h"

#include <gtest/gtest.h>

namespace orvelle {
namespace {

TEST(FocusChange, RealChangesAndAFocusThatCameAndWentUnseen) {
  using W = WindowEvent;
  struct Case {
    const char* what;
    FocusFacts facts;
    bool tell_page;
    std::optional<W> event;
  };
  const Case cases[] = {
      {"gained", {false, true, true, true}, true, W::FocusGained},
      {"lost", {true, false, false, true}, true, W::FocusLost},
      {"lost, read on a later focus-in", {true, false, true, true}, true, W::FocusLost},
      {"focus-in read after the focus moved on", {false, false, true, true}, false, W::FocusLost},
      {"the same, on a hidden window", {false, false, true, false}, false, std::nullopt},
      {"focus-out of a window never seen focused",
       {false, false, false, true},
       false,
       std::nullopt},
      // The key grab's focus-out while the window keeps the focus.
      {"grab focus-out", {true, true, false, true}, false, std::nullopt},
      {"ungrab focus-in", {true, true, true, true}, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const FocusChange change = read_focus_change(c.facts);
    EXPECT_EQ(change.tell_page, c.tell_page);
    EXPECT_EQ(change.event, c.event);
  }
}

}  // namespace
}  // namespace orvelle
