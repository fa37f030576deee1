// System-wide shortcuts on X11: a passive key grab on the root window, for the shortcut's
// modifiers alone and with Caps Lock and Num Lock on, so the lock keys do not defeat it.
#pragma once

#include <vector>

#include "core/shortcut.h"
#include "platform/linux/gtk_compat.h"

namespace orvelle::gtk {

class X11GlobalShortcut : public GlobalShortcut {
 public:
  explicit X11GlobalShortcut(ShortcutHandler handler) : handler_(std::move(handler)) {}
  ~X11GlobalShortcut() override;
  X11GlobalShortcut(const X11GlobalShortcut&) = delete;
  X11GlobalShortcut& operator=(const X11GlobalShortcut&) = delete;

  void register_shortcut(const Shortcut& shortcut) override;
  void unregister_shortcut(const Shortcut& shortcut) override;
  bool is_registered(const Shortcut& shortcut) const override;

 private:
  struct Grab {
    Shortcut shortcut;
    unsigned keycode;
    unsigned modifiers;  // X modifier mask without the lock bits
    bool held;           // pressed and not yet released: further presses are auto-repeat
  };
  static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent*, gpointer self);
  void ungrab(const Grab& grab);

  ShortcutHandler handler_;
  std::vector<Grab> grabs_;
  bool filter_installed_ = false;
};

}  // namespace orvelle::gtk
