// What makes the program a good citizen of a Linux desktop, beside its windows: the status
// icon, locking with the session, before sleep and after inactivity, and the settings of this
// device that steer the idle lock and the clipboard. DesktopApp owns one and supplies the hooks.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "bridge/command_registry.h"
#include "core/device_settings.h"
#include "core/system_lock.h"
#include "core/tray_menu.h"
#include "platform/linux/gtk_clipboard.h"
#include "platform/linux/idle_watcher.h"
#include "platform/linux/portal_global_shortcut.h"
#include "platform/linux/system_lock_watcher.h"
#include "platform/linux/tray_icon.h"

namespace orvelle::gtk {

struct DesktopHooks {
  std::function<void()> open_main;
  std::function<void()> show_quick_search;
  std::function<void(LockReason)> lock;
  std::function<void()> quit;
  std::function<void()> toggle_quick_search;  // a press of the quick-search shortcut
  std::function<void()> grab_shortcut_x11;    // takes Ctrl+Shift+K with an X11 key grab
};

class DesktopIntegration : public TrayTarget {
 public:
  // Registers `device_settings_load` and `device_settings_save`.
  DesktopIntegration(DesktopHooks hooks, GtkClipboardService& clipboard, CommandRegistry& commands);

  // Starts the watchers and the status icon; call once the windows exist.
  void start();
  // Takes Ctrl+Shift+K: on X11 with the key grab; in a Wayland session through the desktop
  // portal, falling back to the grab (which then hears keys only while a window of ours has
  // focus) with one line on stderr.
  void start_shortcut();

  void open_main() override { hooks_.open_main(); }
  void show_quick_search() override { hooks_.show_quick_search(); }
  void lock() override { hooks_.lock(LockReason::Tray); }
  void quit() override { hooks_.quit(); }

 private:
  void apply(const DeviceSettings& settings);

  DesktopHooks hooks_;
  GtkClipboardService& clipboard_;
  long long second_ms_;
  DeviceSettings settings_;
  IdleWatcher idle_;
  SystemLockWatcher system_lock_;
  TrayIcon tray_{*this};
  PortalGlobalShortcut portal_shortcut_;
};

// $XDG_CONFIG_HOME/com.orvelle.desktop/device-settings.json
std::string device_settings_path();

}  // namespace orvelle::gtk
