// Locks the vault after a stretch with no input in any of the program's windows: every key,
// click, scroll or pointer movement GTK delivers to them starts the stretch again.
#pragma once

#include <functional>
#include <optional>

#include "platform/linux/gtk_compat.h"

namespace orvelle::gtk {

class IdleWatcher {
 public:
  explicit IdleWatcher(std::function<void()> on_idle);
  ~IdleWatcher();
  IdleWatcher(const IdleWatcher&) = delete;
  IdleWatcher& operator=(const IdleWatcher&) = delete;

  // Milliseconds of inactivity before on_idle runs; nullopt turns it off. Counting starts now.
  void set_limit(std::optional<long long> ms);

 private:
  static void on_event(GdkEvent* event, gpointer self);
  static gboolean on_timer(gpointer self);
  void arm(long long ms);
  void disarm();

  std::function<void()> on_idle_;
  std::optional<long long> limit_ms_;
  gint64 last_input_us_ = 0;
  guint timer_ = 0;
};

}  // namespace orvelle::gtk
