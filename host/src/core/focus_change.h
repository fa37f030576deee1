// What a window's focus event means. The X server is asked for the focus when the event is read,
// not the event itself: while the shortcut's key grab is active GTK calls every window unfocused.
// A host that is slow to read its events can then find a window's focus-in and focus-out queued
// together, and by the time it reads the focus-in the focus has already moved on.
#pragma once

#include <optional>

#include "core/window_rules.h"

namespace orvelle {

struct FocusFacts {
  bool reported;       // the focus state last reported for the window
  bool focused_now;    // what the X server answers now
  bool focus_arrived;  // the event being read is a focus-in
  bool visible;
};

struct FocusChange {
  bool tell_page = false;            // send the new state to the window's page
  std::optional<WindowEvent> event;  // what the window rules hear
};

// A real change is told to the page and to the rules. A focus-in on a visible window that no
// longer has the focus means it had it and lost it unseen: the rules hear the loss (so the
// quick-search window still hides), the page hears nothing, since it was never told of the gain.
FocusChange read_focus_change(const FocusFacts& facts);

}  // namespace orvelle
