/*
 * Turns D-Bus signals into lock requests. start() asks for the system and session buses at once.
 * The system-bus callback subscribes to logind's PrepareForSleep and calls GetSession to find this
 * session's object, whose Lock signal is then watched; the session-bus callback subscribes to two
 * screen-saver ActiveChanged signals. Every subscription goes through subscribe(), which keeps a
 * bus reference and the id for the destructor to undo. on_signal reads an optional boolean
 * argument and leaves to lock_reason_for whether and why to lock.
 */
#include "platform/linux/system_lock_watcher.h"

#include <string>
#include <utility>

namespace orvelle::gtk {
namespace {

constexpr char kLogin[] = "org.freedesktop.login1";
constexpr char kLoginPath[] = "/org/freedesktop/login1";
constexpr char kLoginManager[] = "org.freedesktop.login1.Manager";

}  // namespace

SystemLockWatcher::SystemLockWatcher(LockFn on_lock) : on_lock_(std::move(on_lock)) {}

// Cancelling first makes late bus or GetSession callbacks end on their error path, where none of
// them touches the object.
SystemLockWatcher::~SystemLockWatcher() {
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  for (const auto& s : subscriptions_) {
    g_dbus_connection_signal_unsubscribe(s.bus, s.id);
    g_object_unref(s.bus);
  }
}

void SystemLockWatcher::start() {
  g_bus_get(G_BUS_TYPE_SYSTEM, cancellable_, on_system_bus, this);
  g_bus_get(G_BUS_TYPE_SESSION, cancellable_, on_session_bus, this);
}

void SystemLockWatcher::subscribe(GDBusConnection* bus, const char* sender, const char* interface,
                                  const char* member, const char* path) {
  const guint id =
      g_dbus_connection_signal_subscribe(bus, sender, interface, member, path, nullptr,
                                         G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
  // Its own reference, because callers drop theirs right after subscribing; the destructor
  // releases it.
  subscriptions_.push_back({G_DBUS_CONNECTION(g_object_ref(bus)), id});
}

void SystemLockWatcher::on_system_bus(GObject*, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (!bus) {
    // Normal in containers and minimal sessions, so a notice, not a warning, and once a run.
    static bool told = false;
    // std::exchange sets told and returns its old value, so the notice appears at most once per
    // process.
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) && !std::exchange(told, true))
      g_log("Orvelle", G_LOG_LEVEL_MESSAGE,
            "The vault will not lock when the computer sleeps or the session locks (no system "
            "bus: %s). It still locks after inactivity and when the screen saver starts.",
            error->message);
    g_error_free(error);
    return;
  }
  auto* self = static_cast<SystemLockWatcher*>(data);
  self->subscribe(bus, kLogin, kLoginManager, "PrepareForSleep", kLoginPath);
  // This session's object: the one logind started us in, else the caller's own ("auto").
  const char* id = g_getenv("XDG_SESSION_ID");
  // NO_AUTO_START keeps the call from starting logind when it is absent; the answer is awaited for
  // 5000 ms.
  g_dbus_connection_call(bus, kLogin, kLoginPath, kLoginManager, "GetSession",
                         g_variant_new("(s)", id && *id ? id : "auto"), G_VARIANT_TYPE("(o)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, self->cancellable_, on_session_path,
                         self);
  g_object_unref(bus);
}

void SystemLockWatcher::on_session_path(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (!answer) {
    // No logind, or not started inside a login session: sleep and the screen saver still lock.
    g_error_free(error);
    return;
  }
  const gchar* path = nullptr;
  g_variant_get(answer, "(&o)", &path);
  // The source connection is the system bus; subscribe() takes its own reference to it.
  static_cast<SystemLockWatcher*>(data)->subscribe(G_DBUS_CONNECTION(source), kLogin,
                                                   "org.freedesktop.login1.Session", "Lock", path);
  g_variant_unref(answer);
}

void SystemLockWatcher::on_session_bus(GObject*, GAsyncResult* result, gpointer data) {
  // Errors, cancellation included, are dropped by passing no GError.
  GDBusConnection* bus = g_bus_get_finish(result, nullptr);
  if (!bus) return;  // without a session bus there is no screen saver to hear
  auto* self = static_cast<SystemLockWatcher*>(data);
  self->subscribe(bus, "org.freedesktop.ScreenSaver", "org.freedesktop.ScreenSaver",
                  "ActiveChanged", nullptr);
  self->subscribe(bus, "org.gnome.ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged", nullptr);
  g_object_unref(bus);
}

void SystemLockWatcher::on_signal(GDBusConnection*, const gchar*, const gchar*,
                                  const gchar* interface, const gchar* member, GVariant* parameters,
                                  gpointer data) {
  bool flag = false;
  // Signals without a single boolean argument, such as Lock and PrepareForSleep's shape
  // mismatches, pass false.
  if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) {
    gboolean value = FALSE;
    g_variant_get(parameters, "(b)", &value);
    flag = value;
  }
  if (auto reason = lock_reason_for({interface, member, flag}))
    static_cast<SystemLockWatcher*>(data)->on_lock_(*reason);
}

}  // namespace orvelle::gtk
