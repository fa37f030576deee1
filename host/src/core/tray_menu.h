// The status icon's menu: what it offers and what each entry does. The platform code only draws
// the table and calls run_tray_action.
#pragma once

#include <string_view>
#include <vector>

namespace orvelle {

enum class TrayAction { OpenMain, QuickSearch, Lock, Quit };

struct TrayMenuEntry {
  TrayAction action;
  std::string_view label;
};

// "Open Orvelle", "Quick search", "Lock", "Quit", in that order.
const std::vector<TrayMenuEntry>& tray_menu();

// What the menu can ask of the program.
class TrayTarget {
 public:
  virtual ~TrayTarget() = default;
  virtual void open_main() = 0;          // show and focus the main window, re-opening it if closed
  virtual void show_quick_search() = 0;  // centre, show and focus the quick-search window
  virtual void lock() = 0;               // lock the vault
  virtual void quit() = 0;  // end the process (the key lives only in memory and goes with it)
};

void run_tray_action(TrayAction action, TrayTarget& target);

}  // namespace orvelle
