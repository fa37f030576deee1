/*
 * Shows a tray indicator whose menu comes from tray_menu(). start() watches the session bus for
 * the StatusNotifierWatcher name, and the first time it appears create() builds the indicator and
 * its menu. Each menu item carries its TrayAction as an integer in object data, and on_item turns
 * it back into the action and runs it against target_.
 */
#include "platform/linux/tray_icon.h"

#include <libayatana-appindicator/app-indicator.h>

#include <string>

#include "core/app_identity.h"

namespace orvelle::gtk {
namespace {

constexpr char kActionKey[] = "orvelle-tray-action";

}  // namespace

TrayIcon::~TrayIcon() {
  if (watch_) g_bus_unwatch_name(watch_);
  if (indicator_) g_object_unref(indicator_);
  if (menu_) gtk_widget_destroy(menu_);
}

void TrayIcon::start() {
  // Only an appearance handler is given; the name vanishing needs no action here.
  watch_ = g_bus_watch_name(G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher",
                            G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher, nullptr, this, nullptr);
}

void TrayIcon::on_watcher(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
  auto* self = static_cast<TrayIcon*>(data);
  // Once made, the indicator follows the watcher going and coming back by itself.
  if (!self->indicator_) self->create();
}

void TrayIcon::create() {
  const std::string id(identity::kIdentifier);
  AppIndicator* indicator =
      app_indicator_new(id.c_str(), id.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  app_indicator_set_title(indicator, std::string(identity::kProductName).c_str());
  menu_ = gtk_menu_new();
  // Sinking the floating reference makes menu_ owned by this object until the destructor destroys
  // it.
  g_object_ref_sink(menu_);
  for (const TrayMenuEntry& entry : tray_menu()) {
    GtkWidget* item = gtk_menu_item_new_with_label(std::string(entry.label).c_str());
    // The action is stored as an int packed into the pointer and unpacked the same way in on_item.
    g_object_set_data(G_OBJECT(item), kActionKey, GINT_TO_POINTER(static_cast<int>(entry.action)));
    g_signal_connect(item, "activate", G_CALLBACK(on_item), this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
  }
  gtk_widget_show_all(menu_);
  app_indicator_set_menu(indicator, GTK_MENU(menu_));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  indicator_ = G_OBJECT(indicator);
}

void TrayIcon::on_item(GtkMenuItem* item, gpointer data) {
  const auto action =
      static_cast<TrayAction>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), kActionKey)));
  run_tray_action(action, static_cast<TrayIcon*>(data)->target_);
}

}  // namespace orvelle::gtk
