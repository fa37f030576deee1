/*
 * Ties the desktop services to the program's hooks and its device settings. The constructor loads
 * the settings, builds the idle, system-lock, status-icon and portal-shortcut watchers with
 * callbacks into the hooks, and registers the settings commands. start() pushes the loaded
 * settings into the idle watcher and the clipboard and then starts the watchers; every later
 * settings change goes through apply() again.
 */
#include "platform/linux/desktop_integration.h"

#include <cstdlib>
#include <iostream>

#include "core/app_identity.h"
#include "core/device_settings_commands.h"

namespace orvelle::gtk {
namespace {

// Tests shorten time: ORVELLE_TEST_SECOND_MS=100 makes every second of the idle lock and of
// the clipboard clearing last 100 ms.
long long second_length_ms() {
  const char* value = g_getenv("ORVELLE_TEST_SECOND_MS");
  // Unset or empty keeps real seconds; a non-number such as "abc" parses to 0 and "-5" is
  // negative, so both also fall back to 1000.
  if (!value || !*value) return 1000;
  const long long ms = std::atoll(value);
  return ms > 0 ? ms : 1000;
}

}  // namespace

std::string device_settings_path() {
  gchar* path =
      g_build_filename(g_get_user_config_dir(), std::string(identity::kIdentifier).c_str(),
                       "device-settings.json", nullptr);
  std::string result = path;
  g_free(path);
  return result;
}

// Members are built in declaration order, so second_ms_ and settings_ are ready before the
// watchers; the lambdas capture this and call hooks_ only after construction.
DesktopIntegration::DesktopIntegration(DesktopHooks hooks, GtkClipboardService& clipboard,
                                       CommandRegistry& commands)
    : hooks_(std::move(hooks)),
      clipboard_(clipboard),
      second_ms_(second_length_ms()),
      settings_(load_device_settings(device_settings_path())),
      idle_([this] { hooks_.lock(LockReason::Idle); }),
      system_lock_([this](LockReason reason) { hooks_.lock(reason); }),
      portal_shortcut_([this] { hooks_.toggle_quick_search(); },
                       [this](const std::string& reason) {
                         // Runs when the portal refuses the shortcut, and falls back to the X11
                         // key grab.
                         std::cerr << "Orvelle: the desktop portal cannot bind Ctrl+Shift+K ("
                                   << reason
                                   << "); it works only while an Orvelle window has focus, and "
                                      "the tray's \"Quick search\" still opens quick search\n";
                         hooks_.grab_shortcut_x11();
                       }) {
  // Each settings change arriving through these commands goes to apply(), so the idle limit and
  // the clipboard delay follow it at once.
  register_device_settings_commands(commands, settings_, device_settings_path(),
                                    [this](const DeviceSettings& s) { apply(s); });
}

void DesktopIntegration::start() {
  // Until this call the clipboard delay stays at its default of 0, so a secret copied before
  // start() is never cleared by the timer.
  apply(settings_);
  system_lock_.start();
  tray_.start();
}

void DesktopIntegration::start_shortcut() {
  const char* session_type = g_getenv("XDG_SESSION_TYPE");
  const char* wayland_display = g_getenv("WAYLAND_DISPLAY");
  // Either variable is enough: XDG_SESSION_TYPE=x11 with WAYLAND_DISPLAY=wayland-0 still uses the
  // portal, while an empty WAYLAND_DISPLAY does not count.
  const bool wayland = (session_type && g_str_equal(session_type, "wayland")) ||
                       (wayland_display && *wayland_display);
  if (wayland)
    portal_shortcut_.start();
  else
    hooks_.grab_shortcut_x11();
}

void DesktopIntegration::apply(const DeviceSettings& settings) {
  idle_.set_limit(idle_lock_after_ms(settings.lock_after_minutes, second_ms_));
  // With ORVELLE_TEST_SECOND_MS=100, 30 seconds becomes 3000 ms; 0 seconds gives 0, which stops
  // the clipboard from being cleared.
  clipboard_.set_clear_after_ms(settings.clear_clipboard_seconds * second_ms_);
}

}  // namespace orvelle::gtk
