/*
 * Applies the quick-search window's two rules through WindowDirectory and swallows std::exception
 * from each window call, so one failing operation does not stop the later ones. It also tells the
 * caller when an event ends the main page, meaning the search index must be cleared.
 */
#include "core/window_rules.h"

#include <exception>

#include "core/window_table.h"

namespace orvelle {
namespace {

// Runs one window operation; its failure must not stop the steps after it.
template <typename Step>
void ignoring_failure(Step step) {
  try {
    step();
  } catch (const std::exception&) {
  }
}

template <typename Query>
bool query_or_false(Query query) {
  try {
    return query();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

void handle_shortcut(WindowDirectory& windows, const Shortcut& shortcut, KeyState state) {
  if (state != KeyState::Pressed || !(shortcut == kQuickSearchShortcut)) return;
  WindowHandle* window = windows.find(kQuickSearchWindow);
  if (!window) return;
  const bool visible = query_or_false([&] { return window->is_visible(); });
  const bool focused = query_or_false([&] { return window->is_focused(); });
  // Only a window that is both visible and focused hides; a visible but unfocused one is centred
  // and brought forward.
  if (visible && focused) {
    ignoring_failure([&] { window->hide(); });
    return;
  }
  ignoring_failure([&] { window->center(); });
  ignoring_failure([&] { window->show(); });
  ignoring_failure([&] { window->set_focus(); });
}

void handle_window_event(WindowDirectory& windows, std::string_view label, WindowEvent event) {
  if (label != kQuickSearchWindow || event != WindowEvent::FocusLost) return;
  if (WindowHandle* window = windows.find(label)) ignoring_failure([&] { window->hide(); });
}

bool ends_unlocked_page(std::string_view label, WindowEvent event) {
  return label == kMainWindow &&
         (event == WindowEvent::Destroyed || event == WindowEvent::PageUnloaded);
}

}  // namespace orvelle
