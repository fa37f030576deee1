/*
 * Maps each tray menu entry onto one TrayTarget call, so platform code only draws the static table
 * and forwards the chosen action.
 */
#include "core/tray_menu.h"

namespace orvelle {

const std::vector<TrayMenuEntry>& tray_menu() {
  static const std::vector<TrayMenuEntry> entries{
      {TrayAction::OpenMain, "Open Orvelle"},
      {TrayAction::QuickSearch, "Quick search"},
      {TrayAction::Lock, "Lock"},
      {TrayAction::Quit, "Quit"},
  };
  return entries;
}

void run_tray_action(TrayAction action, TrayTarget& target) {
  // Each enumerator has its own case and there is no default, so a value outside the enum does
  // nothing.
  switch (action) {
    case TrayAction::OpenMain:
      target.open_main();
      break;
    case TrayAction::QuickSearch:
      target.show_quick_search();
      break;
    case TrayAction::Lock:
      target.lock();
      break;
    case TrayAction::Quit:
      target.quit();
      break;
  }
}

}  // namespace orvelle
