/*
 * Binds one desktop-wide shortcut through the desktop portal's GlobalShortcuts interface on the
 * session bus. start() fetches the bus asynchronously. on_bus subscribes to the portal's Request
 * Response signal and to Activated, then calls CreateSession. Every portal call goes through
 * request(), which records the request object path whose Response is awaited, so on_response
 * ignores answers to other requests. step_ moves Idle, CreatingSession, Binding, Bound, and fail()
 * moves it to Failed and reports once. Only in Bound do Activated signals for this session and
 * shortcut id reach the handler, and the shared cancellable makes callbacks that finish after
 * destruction see a cancellation and leave the object alone.
 */
#include "platform/linux/portal_global_shortcut.h"

#include <string>

namespace orvelle::gtk {
namespace {

constexpr char kPortal[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kShortcuts[] = "org.freedesktop.portal.GlobalShortcuts";
// The id sent in BindShortcuts and compared with the id of each Activated signal; both must stay
// equal.
constexpr char kShortcutId[] = "quick-search";

// The portal names a request after the caller's unique name and the token it chose.
std::string request_path(GDBusConnection* bus, const std::string& token) {
  // A unique name such as ":1.42" becomes "1_42" below, giving
  // "/org/freedesktop/portal/desktop/request/1_42/orvelle_session" for the token
  // "orvelle_session".
  std::string sender = g_dbus_connection_get_unique_name(bus);
  sender.erase(0, 1);  // the leading ':'
  for (char& c : sender)
    if (c == '.') c = '_';
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

}  // namespace

PortalGlobalShortcut::PortalGlobalShortcut(std::function<void()> activated,
                                           std::function<void(const std::string&)> unavailable)
    : activated_(std::move(activated)), unavailable_(std::move(unavailable)) {}

// Cancelling first makes a pending g_bus_get or portal call finish with G_IO_ERROR_CANCELLED,
// which its callback checks before touching this object; unsubscribing then stops further signals
// from reaching it.
PortalGlobalShortcut::~PortalGlobalShortcut() {
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  if (bus_) {
    // An id of 0 means that subscription was never made, as when the object dies before the bus
    // arrives.
    if (response_subscription_) g_dbus_connection_signal_unsubscribe(bus_, response_subscription_);
    if (activated_subscription_)
      g_dbus_connection_signal_unsubscribe(bus_, activated_subscription_);
    g_object_unref(bus_);
  }
}

// The object itself is the callback data, so it must stay at a fixed address until destroyed.
void PortalGlobalShortcut::start() { g_bus_get(G_BUS_TYPE_SESSION, cancellable_, on_bus, this); }

void PortalGlobalShortcut::on_bus(GObject*, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  // On cancellation the object may already be gone, so data is used only for other errors.
  if (!bus) {
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
      static_cast<PortalGlobalShortcut*>(data)->fail(std::string("no session bus: ") +
                                                     error->message);
    g_error_free(error);
    return;
  }
  auto* self = static_cast<PortalGlobalShortcut*>(data);
  self->bus_ = bus;
  // No path filter here: every Request Response is delivered and on_response compares its path
  // with expected_request_. Subscribing before the first call means no Response can come before it
  // is listened for.
  self->response_subscription_ = g_dbus_connection_signal_subscribe(
      bus, kPortal, "org.freedesktop.portal.Request", "Response", nullptr, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_response, self, nullptr);
  self->activated_subscription_ = g_dbus_connection_signal_subscribe(
      bus, kPortal, kShortcuts, "Activated", kPortalPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      on_activated, self, nullptr);

  // Set before the call so the Response that follows is read as the session's creation.
  self->step_ = Step::CreatingSession;
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  // The handle_token must equal the token given to request() below, or the predicted request path
  // would not match the one the portal creates.
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string("orvelle_session"));
  g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string("orvelle"));
  self->request("CreateSession", g_variant_new("(a{sv})", &options), "orvelle_session");
}

void PortalGlobalShortcut::request(const char* method, GVariant* parameters,
                                   const std::string& token) {
  // Set before the call so a Response that comes ahead of the call's own reply is still
  // recognised.
  expected_request_ = request_path(bus_, token);
  // The call only returns the request handle within 30000 ms; the real result arrives later as a
  // Response signal.
  g_dbus_connection_call(bus_, kPortal, kPortalPath, kShortcuts, method, parameters,
                         G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, 30000, cancellable_,
                         on_call, this);
}

void PortalGlobalShortcut::on_call(GObject* bus, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  // A portal that is missing or lacks GlobalShortcuts lands here and is reported through fail().
  if (!answer) {
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
      static_cast<PortalGlobalShortcut*>(data)->fail(error->message);
    g_error_free(error);
    return;
  }
  // Older portals may answer with another path than the one asked for: follow theirs.
  const gchar* handle = nullptr;
  g_variant_get(answer, "(&o)", &handle);
  // From now on only a Response on the returned path is accepted.
  static_cast<PortalGlobalShortcut*>(data)->expected_request_ = handle;
  g_variant_unref(answer);
}

void PortalGlobalShortcut::on_response(GDBusConnection*, const gchar*, const gchar* path,
                                       const gchar*, const gchar*, GVariant* parameters,
                                       gpointer data) {
  auto* self = static_cast<PortalGlobalShortcut*>(data);
  // Responses for other requests, or with an unexpected signature, are ignored.
  if (self->expected_request_ != path ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})")))
    return;
  guint32 response = 2;
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &response, &results);
  // Code 0 is success; 1 is reported as cancelled and any other non-zero code as refused.
  if (response != 0) {
    self->fail(response == 1 ? "the binding was cancelled" : "the portal refused the binding");
  } else if (self->step_ == Step::CreatingSession) {
    // The session handle comes as an object path or, from older portals, as a string.
    GVariant* handle = g_variant_lookup_value(results, "session_handle", nullptr);
    if (!handle) {
      self->fail("the portal gave no session");
    } else {
      // g_variant_get_string accepts both an object path and a string variant, so either form is
      // read the same way.
      self->session_ = g_variant_get_string(handle, nullptr);
      g_variant_unref(handle);
      // Set before the next request so its Response is handled by the Binding branch.
      self->step_ = Step::Binding;
      GVariantBuilder details;
      g_variant_builder_init(&details, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&details, "{sv}", "description",
                            g_variant_new_string("Show or hide Orvelle quick search"));
      g_variant_builder_add(&details, "{sv}", "preferred_trigger",
                            g_variant_new_string("CTRL+SHIFT+k"));
      GVariantBuilder shortcuts;
      g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
      g_variant_builder_add(&shortcuts, "(sa{sv})", kShortcutId, &details);
      GVariantBuilder options;
      g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string("orvelle_bind"));
      // The empty string leaves the parent window unset; session_ must hold the path from the
      // CreateSession results.
      self->request(
          "BindShortcuts",
          g_variant_new("(oa(sa{sv})sa{sv})", self->session_.c_str(), &shortcuts, "", &options),
          "orvelle_bind");
    }
  } else if (self->step_ == Step::Binding) {
    // The BindShortcuts results are not read; reaching Bound is what lets Activated signals
    // through.
    self->step_ = Step::Bound;
  }
  // Freed on every branch, including failures.
  g_variant_unref(results);
}

void PortalGlobalShortcut::on_activated(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                        const gchar*, GVariant* parameters, gpointer data) {
  auto* self = static_cast<PortalGlobalShortcut*>(data);
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
  const gchar* session = nullptr;
  const gchar* id = nullptr;
  // The nullptr targets skip the timestamp and options.
  g_variant_get(parameters, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
  // A press counts only after binding, for this session, and for this shortcut id.
  if (self->step_ == Step::Bound && self->session_ == session && std::string(id) == kShortcutId)
    self->activated_();
}

void PortalGlobalShortcut::fail(const std::string& reason) {
  // Later failures are ignored, so unavailable_ runs at most once.
  if (step_ == Step::Failed) return;
  step_ = Step::Failed;
  unavailable_(reason);
}

}  // namespace orvelle::gtk
