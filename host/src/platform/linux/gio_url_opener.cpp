/*
 * Hands URLs to their default application through GIO and shows files in the file manager.
 * Failures are thrown as std::runtime_error with a message naming the URL or path.
 */
#include "platform/linux/gio_url_opener.h"

#include <gio/gio.h>

#include <memory>
#include <stdexcept>

namespace orvelle::gtk {
namespace {

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};

void launch(const char* uri, const std::string& what) {
  GError* raw = nullptr;
  // On success there is no GError to free. On failure the unique_ptr frees the GError after its
  // message has been copied into the exception text.
  if (g_app_info_launch_default_for_uri(uri, nullptr, &raw)) return;
  std::unique_ptr<GError, GErrorFree> error(raw);
  throw std::runtime_error("Could not open " + what + ": " +
                           (error ? error->message : "no application handles it"));
}

}  // namespace

void GioUrlOpener::open_url(const std::string& url) { launch(url.c_str(), url); }

void GioUrlOpener::reveal_file(const std::string& path) {
  // Relative or missing paths are refused before any URI is built.
  if (!g_path_is_absolute(path.c_str()))
    throw std::runtime_error("Cannot show \"" + path + "\": the path must be absolute");
  if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS))
    throw std::runtime_error("Cannot show \"" + path + "\": there is no such file");
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) throw std::runtime_error("Cannot show \"" + path + "\": not a valid file name");
  std::unique_ptr<gchar, decltype(&g_free)> owned_uri(uri, g_free);

  // The file manager's standard interface selects the file; without one, open its folder.
  if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    // ShowItems takes an array of URIs and an empty startup id. NO_AUTO_START means a file manager
    // that is not already running is not started, and the 2000 ms timeout bounds the wait.
    const gchar* uris[] = {uri, nullptr};
    GVariant* result = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, nullptr);
    // The bus reference is dropped whether or not the call succeeded.
    g_object_unref(bus);
    if (result) {
      g_variant_unref(result);
      return;
    }
  }
  gchar* folder = g_path_get_dirname(path.c_str());
  gchar* folder_uri = g_filename_to_uri(folder, nullptr, nullptr);
  // The folder name is copied before it is freed, so the error message can still use it.
  const std::string folder_name = folder;
  g_free(folder);
  std::unique_ptr<gchar, decltype(&g_free)> owned_folder(folder_uri, g_free);
  launch(folder_uri, folder_name);
}

}  // namespace orvelle::gtk
