// The host's two window rules: the Ctrl+Shift+K toggle of the quick-search window, and hiding
// that window when it loses focus. Failures of window operations inside them are ignored.
#pragma once

#include <string_view>

#include "core/platform_services.h"
#include "core/shortcut.h"

namespace orvelle {

enum class WindowEvent {
  Resized,
  Moved,
  CloseRequested,
  Destroyed,
  FocusGained,
  FocusLost,
  ScaleChanged,
  DragDrop,
  ThemeChanged,
  PageUnloaded,  // the window's page went away: a new load started, or its web process ended
};

// A press of exactly Control+Shift+K hides the quick-search window when it is visible and
// focused, and otherwise centres, shows and focuses it. Everything else does nothing.
void handle_shortcut(WindowDirectory& windows, const Shortcut& shortcut, KeyState state);

// The quick-search window hides when it loses focus; every other event does nothing.
void handle_window_event(WindowDirectory& windows, std::string_view label, WindowEvent event);

// The unlocked vault lives only in the main window's page, and so does the copy responder of the
// quick-search window. When that page goes (the window is destroyed, the page reloads or its web
// process ends), item names must not stay searchable: true means clear the quick-search index.
bool ends_unlocked_page(std::string_view label, WindowEvent event);

}  // namespace orvelle
