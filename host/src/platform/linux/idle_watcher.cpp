#include "platform/linux/idle_watcher.h"

namespace orvelle::gtk {
namespace {

bool is_input(GdkEventType type) {
  switch (type) {
    case GDK_KEY_PRESS:
    case GDK_BUTTON_PRESS:
    case GDK_MOTION_NOTIFY:
    case GDK_SCROLL:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCHPAD_SWIPE:
    case GDK_TOUCHPAD_PINCH:
      return true;
    default:
      return false;
  }
}

// GTK's own handler, put back when the watcher goes.
void pass_on(GdkEvent* event, gpointer) { gtk_main_do_event(event); }

}  // namespace

IdleWatcher::IdleWatcher(std::function<void()> on_idle) : on_idle_(std::move(on_idle)) {
  // Sees every event of every window before GTK hands it on, so web views that consume input
  // still count as used.
  gdk_event_handler_set(on_event, this, nullptr);
  last_input_us_ = g_get_monotonic_time();
}

IdleWatcher::~IdleWatcher() {
  disarm();
  gdk_event_handler_set(pass_on, nullptr, nullptr);
}

void IdleWatcher::set_limit(std::optional<long long> ms) {
  limit_ms_ = ms;
  last_input_us_ = g_get_monotonic_time();
  disarm();
  if (limit_ms_) arm(*limit_ms_);
}

void IdleWatcher::on_event(GdkEvent* event, gpointer data) {
  auto* self = static_cast<IdleWatcher*>(data);
  if (is_input(event->type)) {
    self->last_input_us_ = g_get_monotonic_time();
    // After a lock the timer rests until someone uses the program again.
    if (self->limit_ms_ && !self->timer_) self->arm(*self->limit_ms_);
  }
  gtk_main_do_event(event);
}

gboolean IdleWatcher::on_timer(gpointer data) {
  auto* self = static_cast<IdleWatcher*>(data);
  self->timer_ = 0;
  if (!self->limit_ms_) return G_SOURCE_REMOVE;
  const long long idle_ms = (g_get_monotonic_time() - self->last_input_us_) / 1000;
  if (idle_ms >= *self->limit_ms_)
    self->on_idle_();
  else
    self->arm(*self->limit_ms_ - idle_ms);
  return G_SOURCE_REMOVE;
}

void IdleWatcher::arm(long long ms) {
  timer_ = g_timeout_add(static_cast<guint>(ms < 1 ? 1 : ms), on_timer, this);
}

void IdleWatcher::disarm() {
  if (timer_) g_source_remove(timer_);
  timer_ = 0;
}

}  // namespace orvelle::gtk
