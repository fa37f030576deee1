/*
 * Keeps the host's windows in a map keyed by label, each owned by a unique_ptr. add replaces any
 * window already under the same label, and remove takes a window out of the map at once but defers
 * deleting it to an idle callback. web_window and find hand out only windows still alive, and
 * labels reports the present labels in kWindowTable order rather than map order.
 */
#include "platform/linux/window_set.h"

#include "core/window_table.h"

namespace orvelle::gtk {

WebWindow* WindowSet::add(std::unique_ptr<WebWindow> window) {
  auto& slot = windows_[window->label()];
  if (slot) remove(window->label());
  // remove erased the node that slot referred to, so the entry is looked up afresh.
  auto& fresh = windows_[window->label()];
  fresh = std::move(window);
  return fresh.get();
}

void WindowSet::remove(const std::string& label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  WebWindow* doomed = it->second.release();
  windows_.erase(it);
  // Deleting from a GLib idle callback keeps the object valid while a caller is still inside one
  // of its signal handlers.
  g_idle_add(
      [](gpointer data) -> gboolean {
        delete static_cast<WebWindow*>(data);
        return G_SOURCE_REMOVE;
      },
      doomed);
}

WebWindow* WindowSet::web_window(std::string_view label) {
  auto it = windows_.find(label);
  // A window whose GtkWindow pointer has been cleared counts as absent.
  return (it != windows_.end() && it->second->alive()) ? it->second.get() : nullptr;
}

std::vector<std::string> WindowSet::labels() const {
  std::vector<std::string> labels;
  for (const auto& config : kWindowTable)
    if (windows_.count(config.label)) labels.emplace_back(config.label);
  return labels;
}

}  // namespace orvelle::gtk
