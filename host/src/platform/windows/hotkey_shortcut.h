// System-wide shortcuts with RegisterHotKey. Windows reports a hot key's press only (WM_HOTKEY),
// never its release, and MOD_NOREPEAT keeps a held key from repeating: the handler sees one
// press per keystroke, which is all the quick-search toggle acts on.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "core/shortcut.h"

namespace orvelle::win {

class HotkeyShortcut : public GlobalShortcut {
 public:
  // Hot keys are delivered to the thread that made this object, through its message loop.
  explicit HotkeyShortcut(ShortcutHandler handler);
  ~HotkeyShortcut() override;
  HotkeyShortcut(const HotkeyShortcut&) = delete;
  HotkeyShortcut& operator=(const HotkeyShortcut&) = delete;

  // Throws std::runtime_error naming the reason, e.g. when another program holds the keys.
  void register_shortcut(const Shortcut& shortcut) override;
  void unregister_shortcut(const Shortcut& shortcut) override;
  bool is_registered(const Shortcut& shortcut) const override;

 private:
  struct HotKey {
    Shortcut shortcut;
    int id;
  };
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  ShortcutHandler handler_;
  HWND window_ = nullptr;
  std::vector<HotKey> keys_;
  int next_id_ = 1;
};

// "Ctrl+Shift+K" for messages.
std::string describe(const Shortcut& shortcut);

}  // namespace orvelle::win
