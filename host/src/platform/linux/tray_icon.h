// The status icon (StatusNotifierItem, through libayatana-appindicator) with the menu of
// core/tray_menu.h. It appears only while a tray host runs: the icon is made when the
// StatusNotifier watcher shows up on the session bus, and nothing is shown without one.
#pragma once

#include "core/tray_menu.h"
#include "platform/linux/gtk_compat.h"

namespace orvelle::gtk {

class TrayIcon {
 public:
  explicit TrayIcon(TrayTarget& target) : target_(target) {}
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  void start();

 private:
  static void on_watcher(GDBusConnection*, const gchar*, const gchar*, gpointer self);
  static void on_item(GtkMenuItem* item, gpointer self);
  void create();

  TrayTarget& target_;
  guint watch_ = 0;
  GObject* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
};

}  // namespace orvelle::gtk
