/*
 * Implements CredentialStore on the Secret Service through libsecret's blocking calls, with read,
 * write and remove each finding one item by its service and account attributes. Every call first
 * builds a Deadline, whose watcher thread cancels the call's GCancellable once the timeout passes,
 * so a bus that never answers ends as a cancelled-operation error instead of blocking. fail sorts
 * each GError by domain and code into a timeout, no-service, no-bus or generic message and throws
 * it as CredentialStoreError. The class sits in an anonymous namespace, so
 * make_secret_service_store is how other files get an instance.
 */
#include "session/secret_service_store.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace orvelle {
namespace {

// Items match on the two attributes alone (no schema-name attribute), so the item stays the
// same one whichever program version or tool wrote it.
const SecretSchema kSessionSchema = {"com.orvelle.desktop.Session",
                                     SECRET_SCHEMA_DONT_MATCH_NAME,
                                     {
                                         {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     },
                                     0,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr};

constexpr const char* kItemLabel = "Orvelle desktop session";

// Cancels its GCancellable when the time is up. libsecret's blocking calls run their own main
// context, so the watch runs on a thread of its own; GCancellable may be cancelled from any thread.
class Deadline {
 public:
  // cancellable_ is created before watcher_ starts because watch may cancel it as soon as the
  // timeout elapses; a timeout of zero or less cancels at once, since the predicate is false on
  // the first check.
  explicit Deadline(std::chrono::milliseconds timeout)
      : cancellable_(g_cancellable_new()), watcher_([this, timeout] { watch(timeout); }) {}
  // finished_ is set under the lock, so the watcher either sees it in its predicate or is woken
  // from its wait; otherwise a lost wakeup would keep the watcher, and so this destructor, waiting
  // out the full timeout.
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    woken_.notify_one();
    // The join comes before the unref because the watcher may still be inside g_cancellable_cancel
    // on cancellable_.
    watcher_.join();
    g_object_unref(cancellable_);
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

  GCancellable* cancellable() const { return cancellable_; }

 private:
  void watch(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // wait_for with a predicate returns false only when the time ran out with finished_ still
    // false; the pending libsecret call then ends with G_IO_ERROR_CANCELLED, which fail reports as
    // a timeout.
    if (!woken_.wait_for(lock, timeout, [this] { return finished_; }))
      g_cancellable_cancel(cancellable_);
  }

  GCancellable* cancellable_;
  std::mutex mutex_;
  std::condition_variable woken_;
  bool finished_ = false;
  std::thread watcher_;  // last: starts after the members it reads
};

// Counts as "no Secret Service" every D-Bus error meaning the name has no owner or could not be
// started by activation; fail uses it to choose its second message.
bool service_missing(const GError* error) {
  return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_EXEC_FAILED) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_CHILD_EXITED);
}

// Turns a GError into the text the page receives, and frees it.
[[noreturn]] void fail(const char* action, GError* error, std::chrono::milliseconds timeout) {
  // error may be null; g_error_matches returns FALSE for a null error, so that case reaches the
  // last branch with "unknown error".
  std::string reason = error ? error->message : "unknown error";
  std::string text;
  // Cancellation here can only come from the Deadline, so it reads as a timeout with the
  // configured value, e.g. "did not answer within 1500 ms" for a 1500 ms store.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    text = std::string("Could not ") + action +
           " the session: the Secret Service did not answer within " +
           std::to_string(timeout.count()) + " ms";
  } else if (service_missing(error)) {
    text = std::string("Could not ") + action +
           " the session: no Secret Service is available on the session bus (start a keyring "
           "such as gnome-keyring): " +
           reason;
  } else if (error && error->domain != SECRET_ERROR && error->domain != G_DBUS_ERROR) {
    // Errors of GIO itself: the session bus could not be reached at all.
    text = std::string("Could not ") + action +
           " the session: the Secret Service cannot be reached because there is no usable "
           "D-Bus session bus: " +
           reason;
  } else {
    text = std::string("Could not ") + action + " the session in the Secret Service: " + reason;
  }
  // reason and text already hold copies of the message, so the error is freed before the throw on
  // every branch.
  if (error) g_error_free(error);
  throw CredentialStoreError(text);
}

class SecretServiceCredentialStore final : public CredentialStore {
 public:
  explicit SecretServiceCredentialStore(std::chrono::milliseconds timeout) : timeout_(timeout) {}

  // No matching item gives a null value and no error, which becomes nullopt; the binary lookup
  // hands back raw bytes with their length, so the UTF-8 check is done here.
  std::optional<std::string> read() override {
    Deadline deadline(timeout_);
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(&kSessionSchema, deadline.cancellable(),
                                                            &error, "service", service_.c_str(),
                                                            "account", account_.c_str(), nullptr);
    if (error) fail("load", error, timeout_);
    if (!value) return std::nullopt;
    gsize length = 0;
    const gchar* data = secret_value_get(value, &length);
    std::optional<std::string> secret;
    // The bytes are copied only when valid, and the SecretValue is released before any throw so it
    // does not outlive the call.
    if (g_utf8_validate_len(data, length, nullptr)) secret.emplace(data, length);
    secret_value_unref(value);
    if (!secret)
      throw CredentialStoreError(
          "Could not load the session: the stored secret is not valid UTF-8 text");
    return secret;
  }

  void write(std::string_view secret) override {
    // libsecret copies the text into its own non-pageable memory.
    SecretValue* value =
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    // The Deadline starts after the value is built, so only the bus call counts against the
    // timeout.
    Deadline deadline(timeout_);
    GError* error = nullptr;
    // Storing with attributes that match an existing item updates that item instead of adding a
    // second, so a repeated write replaces the record.
    secret_password_store_binary_sync(&kSessionSchema, SECRET_COLLECTION_DEFAULT, kItemLabel, value,
                                      deadline.cancellable(), &error, "service", service_.c_str(),
                                      "account", account_.c_str(), nullptr);
    // Released before the error check, because fail throws and would skip the unref.
    secret_value_unref(value);
    if (error) fail("save", error, timeout_);
  }

  void remove() override {
    Deadline deadline(timeout_);
    GError* error = nullptr;
    // FALSE without an error means nothing was stored: that is success.
    secret_password_clear_sync(&kSessionSchema, deadline.cancellable(), &error, "service",
                               service_.c_str(), "account", account_.c_str(), nullptr);
    if (error) fail("clear", error, timeout_);
  }

 private:
  std::chrono::milliseconds timeout_;
  // Held as std::string so each call can pass c_str() in the attribute list.
  const std::string service_{kCredentialService};
  const std::string account_{kCredentialAccount};
};

}  // namespace

// Each call makes a separate store carrying its own timeout.
std::unique_ptr<CredentialStore> make_secret_service_store(std::chrono::milliseconds timeout) {
  return std::make_unique<SecretServiceCredentialStore>(timeout);
}

}  // namespace orvelle
