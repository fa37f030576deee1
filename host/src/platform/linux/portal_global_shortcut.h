// Ctrl+Shift+K on Wayland through the desktop portal's GlobalShortcuts interface (KDE Plasma,
// recent GNOME): a session is created, the shortcut is bound (the desktop may ask the user to
// confirm or change the keys), and every Activated signal of it runs the handler.
#pragma once

#include <functional>
#include <string>

#include "platform/linux/gtk_compat.h"

namespace orvelle::gtk {

class PortalGlobalShortcut {
 public:
  // `activated` runs on every press; `unavailable` runs once, with the reason, when the portal is
  // missing, lacks GlobalShortcuts, or refuses the binding.
  PortalGlobalShortcut(std::function<void()> activated,
                       std::function<void(const std::string&)> unavailable);
  ~PortalGlobalShortcut();
  PortalGlobalShortcut(const PortalGlobalShortcut&) = delete;
  PortalGlobalShortcut& operator=(const PortalGlobalShortcut&) = delete;

  void start();

 private:
  enum class Step { Idle, CreatingSession, Binding, Bound, Failed };
  static void on_bus(GObject*, GAsyncResult* result, gpointer self);
  static void on_call(GObject* bus, GAsyncResult* result, gpointer self);
  static void on_response(GDBusConnection*, const gchar*, const gchar* path, const gchar*,
                          const gchar*, GVariant* parameters, gpointer self);
  static void on_activated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant* parameters, gpointer self);
  void request(const char* method, GVariant* parameters, const std::string& token);
  void fail(const std::string& reason);

  std::function<void()> activated_;
  std::function<void(const std::string&)> unavailable_;
  GCancellable* cancellable_ = g_cancellable_new();
  GDBusConnection* bus_ = nullptr;
  guint response_subscription_ = 0;
  guint activated_subscription_ = 0;
  Step step_ = Step::Idle;
  std::string expected_request_;  // the request path whose Response we wait for
  std::string session_;
};

}  // namespace orvelle::gtk
