/*
 * Compares the X server's current focus with the last reported state to decide what the page and
 * the window rules hear.
 */
#include "core/focus_change.h"

namespace orvelle {

FocusChange read_focus_change(const FocusFacts& facts) {
  if (facts.focused_now != facts.reported) {
    return {true, facts.focused_now ? WindowEvent::FocusGained : WindowEvent::FocusLost};
  }
  if (facts.focus_arrived && !facts.focused_now && facts.visible) {
    return {false, WindowEvent::FocusLost};
  }
  return {};
}

}  // namespace orvelle
