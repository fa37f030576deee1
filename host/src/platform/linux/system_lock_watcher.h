// Listens for the moments the vault should lock by itself: logind's Lock for this session and
// PrepareForSleep on the system bus, and a screen saver's ActiveChanged on the session bus.
// Buses or services that are not there are simply not watched.
#pragma once

#include <functional>
#include <vector>

#include "core/system_lock.h"
#include "platform/linux/gtk_compat.h"

namespace orvelle::gtk {

class SystemLockWatcher {
 public:
  using LockFn = std::function<void(LockReason)>;
  explicit SystemLockWatcher(LockFn on_lock);
  ~SystemLockWatcher();
  SystemLockWatcher(const SystemLockWatcher&) = delete;
  SystemLockWatcher& operator=(const SystemLockWatcher&) = delete;

  void start();

 private:
  struct Subscription {
    GDBusConnection* bus;
    guint id;
  };
  static void on_system_bus(GObject*, GAsyncResult* result, gpointer self);
  static void on_session_bus(GObject*, GAsyncResult* result, gpointer self);
  static void on_session_path(GObject* bus, GAsyncResult* result, gpointer self);
  static void on_signal(GDBusConnection*, const gchar* sender, const gchar* path,
                        const gchar* interface, const gchar* member, GVariant* parameters,
                        gpointer self);
  void subscribe(GDBusConnection* bus, const char* sender, const char* interface,
                 const char* member, const char* path);

  LockFn on_lock_;
  GCancellable* cancellable_ = g_cancellable_new();
  std::vector<Subscription> subscriptions_;
};

}  // namespace orvelle::gtk
