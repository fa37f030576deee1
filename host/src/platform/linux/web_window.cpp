/*
 * Wraps a GTK window holding a WebKit view that loads one page and talks with it. Messages from
 * the page arrive on the script message handler and go to on_message_ with a reply callback backed
 * by PendingReply. Events for the page go through deliver_event, which queues them until a load
 * finishes and then calls the page's dispatch function, while an injected script keeps events the
 * page has not yet taken. Navigation is limited to page URLs, new windows are refused, and load,
 * crash, focus, hide and destroy signals become WindowEvents for on_event_. Methods that act on
 * the window throw once it is destroyed.
 */
#include "platform/linux/web_window.h"

#include <malloc.h>

#include <iostream>
#include <memory>
#include <stdexcept>

#include "core/event_bus.h"
#include "core/focus_change.h"
#include "core/page_assets.h"
#include "platform/linux/x11_focus.h"

namespace orvelle::gtk {
namespace {

// Must equal the "::orvelle" detail in the signal connected in the constructor, or messages are
// never received.
constexpr char kHandlerName[] = "orvelle";

// Runs before the page's own scripts. Until the page installs its event receiver, events the host
// delivers are kept (up to a bound) and handed over the moment the receiver is assigned: a page
// that is still starting (e.g. a main window re-opened for a deep link) loses nothing.
constexpr char kEarlyEventBuffer[] = R"js((() => {
  const early = [];
  let receiver;
  const keep = (event) => { if (early.length < 256) early.push(event); };
  Object.defineProperty(window, '__orvelleDispatch', {
    configurable: true,
    get() { return receiver ?? keep; },
    set(fn) {
      receiver = typeof fn === 'function' ? fn : undefined;
      if (receiver) for (const event of early.splice(0)) receiver(event);
    },
  });
})();)js";

// A bridge exchange this large (the item list, the quick-search index) leaves megabytes of freed
// heap behind that glibc keeps for reuse; handing them back a little later keeps the program's
// footprint at what it holds. One release covers every large exchange of the moment.
constexpr std::size_t kLargeExchangeBytes = 1 << 20;
// Several large exchanges within these 2 seconds share one release.
constexpr guint kReleaseDelaySeconds = 2;

// A 3 MB exchange starts a 2-second timer; another large exchange during it adds nothing, and a
// 500 KB exchange never schedules one.
void release_freed_heap_soon(std::size_t exchanged_bytes) {
  // The pending timeout's source id, 0 when none; being static, it is shared by every window.
  static guint pending = 0;
  if (exchanged_bytes < kLargeExchangeBytes || pending != 0) return;
  pending = g_timeout_add_seconds(
      kReleaseDelaySeconds,
      [](gpointer) -> gboolean {
        pending = 0;
        // Hands freed heap that glibc keeps back to the system.
        malloc_trim(0);
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

// Holds a page's pending reply; answers it once, or with an error if the host drops it.
class PendingReply {
 public:
  // Both are referenced so the reply can be answered after the message callback has returned.
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  // A reply destroyed unanswered still returns an error, so the page's promise never hangs.
  ~PendingReply() {
    if (reply_)
      webkit_script_message_reply_return_error_message(reply_, "The host dropped the request");
    release();
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void answer(const BridgeReply& result) {
    if (!reply_) return;
    if (result.ok) {
      // Compact output; invalid UTF-8 is replaced rather than making dump throw.
      const std::string text =
          result.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      JSCValue* value = jsc_value_new_from_json(context_, text.c_str());
      webkit_script_message_reply_return_value(reply_, value);
      g_object_unref(value);
      release_freed_heap_soon(text.size());
    } else {
      webkit_script_message_reply_return_error_message(reply_, result.error.c_str());
    }
    release();
  }

 private:
  // Clearing both makes a second answer, or the destructor, do nothing.
  void release() {
    if (reply_) webkit_script_message_reply_unref(reply_);
    if (context_) g_object_unref(context_);
    reply_ = nullptr;
    context_ = nullptr;
  }
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

gboolean refuse_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                             gpointer) {
  // Returning TRUE suppresses the context menu.
  return TRUE;
}

// Returning no view refuses the new window.
GtkWidget* refuse_new_view(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace

WebWindow::WebWindow(const WindowConfig& config, const WebWindowOptions& options,
                     MessageFn on_message, EventFn on_event)
    : label_(config.label),
      page_url_(page_url(config.page)),
      resizable_(config.resizable),
      on_message_(std::move(on_message)),
      on_event_(std::move(on_event)) {
  content_manager_ = webkit_user_content_manager_new();
  // Connected before registration so no message can arrive without a handler.
  g_signal_connect(content_manager_, "script-message-with-reply-received::orvelle",
                   G_CALLBACK(on_script_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_manager_,
                                                                         kHandlerName, nullptr);
  WebKitUserScript* buffer =
      webkit_user_script_new(kEarlyEventBuffer, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_manager_, buffer);
  webkit_user_script_unref(buffer);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, options.debug);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, options.debug);
  // Rendering falls back to software when painting on the CPU is requested.
  if (options.paint_on_cpu)
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  // A related view takes its automation flag from the view it is related to.
  GObject* view =
      options.related_view
          ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", options.related_view,
                                  "user-content-manager", content_manager_, "settings", settings,
                                  nullptr))
          : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", options.context,
                                  "user-content-manager", content_manager_, "settings", settings,
                                  "is-controlled-by-automation", options.automation, nullptr));
  // The view keeps the settings; this drops the local reference.
  g_object_unref(settings);
  view_ = WEBKIT_WEB_VIEW(view);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(refuse_new_view), nullptr);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  // In debug builds the context menu stays available.
  if (!options.debug)
    g_signal_connect(view_, "context-menu", G_CALLBACK(refuse_context_menu), nullptr);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_application(window_, options.application);
  gtk_window_set_title(window_, std::string(config.title).c_str());
  gtk_window_set_default_size(window_, config.width, config.height);
  // Minimum hints are set only when a minimum is given.
  if (config.min_width > 0 || config.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = config.min_width;
    hints.min_height = config.min_height;
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (!config.resizable) {
    // A fixed-size window takes its size from its content's request.
    gtk_widget_set_size_request(GTK_WIDGET(view_), config.width, config.height);
  }
  gtk_window_set_resizable(window_, config.resizable);
  gtk_window_set_decorated(window_, config.decorated);
  gtk_window_set_keep_above(window_, config.always_on_top);
  gtk_window_set_skip_taskbar_hint(window_, config.skip_taskbar);
  // The skip_taskbar flag also hides the window from pagers.
  gtk_window_set_skip_pager_hint(window_, config.skip_taskbar);
  if (config.centered) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_change), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_change), this);
  g_signal_connect(window_, "hide", G_CALLBACK(on_visibility_change), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  // A page asking to close its window (or a WebDriver closing it) closes the window.
  g_signal_connect_swapped(view_, "close", G_CALLBACK(gtk_window_close), window_);

  gtk_widget_show(GTK_WIDGET(view_));
  // With load_later the page loads on the first show() instead.
  if (!options.load_later) load_page();
  if (config.visible_at_start)
    gtk_widget_show(GTK_WIDGET(window_));
  else
    gtk_widget_realize(GTK_WIDGET(window_));  // exists (with its title) while hidden
}

WebWindow::~WebWindow() {
  if (window_) {
    // Disconnecting first keeps destroy from calling on_destroy and other handlers on this object
    // while it is being destroyed.
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
  if (content_manager_) {
    g_signal_handlers_disconnect_by_data(content_manager_, this);
    g_object_unref(content_manager_);
  }
}

gboolean WebWindow::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                      WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  // Shared so every copy of the reply callback points at one PendingReply; when the last copy goes
  // unanswered, the page gets an error.
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  // A value that cannot become JSON yields null, sent on as an empty string.
  char* json = jsc_value_to_json(value, 0);
  const std::string text = json ? json : "";
  g_free(json);
  release_freed_heap_soon(text.size());
  self->on_message_(self->label_, text, [pending](BridgeReply result) { pending->answer(result); });
  // TRUE tells WebKit the reply will be answered here.
  return TRUE;
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // Only page URLs may load; any other navigation is dropped.
      if (uri && is_page_url(uri))
        webkit_policy_decision_use(decision);
      else
        webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    // Other decisions, such as responses, keep WebKit's default.
    default:
      return FALSE;
  }
}

void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  if (event == WEBKIT_LOAD_STARTED) {
    // Events sent from here on are queued until the new page finishes loading.
    self->page_loaded_ = false;
    self->on_event_(self->label_, WindowEvent::PageUnloaded);
  } else if (event == WEBKIT_LOAD_FINISHED) {
    self->page_loaded_ = true;
    // Moved out and cleared so the vector is empty if delivery queues anything again; events go
    // out in arrival order.
    auto pending = std::move(self->pending_events_);
    self->pending_events_.clear();
    for (const auto& event_json : pending) self->deliver_event(event_json);
  }
}

// A page whose web process died would stay blank: say so and load it again (the user signs in
// or unlocks anew; nothing decrypted was kept anywhere else).
void WebWindow::on_web_process_terminated(WebKitWebView* view,
                                          WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  self->on_event_(self->label_, WindowEvent::PageUnloaded);
  // A termination asked for through the API is left alone, without a reload.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  std::cerr << "Orvelle: the page of window \"" << self->label_ << "\" "
            << (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory"
                                                                   : "crashed")
            << "; reloading it\n";
  webkit_web_view_reload(view);
}

gboolean WebWindow::on_focus_change(GtkWidget*, GdkEvent* event, gpointer data) {
  static_cast<WebWindow*>(data)->refresh_focus(event->focus_change.in != 0);
  // FALSE lets GTK handle the focus event as well.
  return FALSE;
}

void WebWindow::on_visibility_change(GtkWidget*, gpointer data) {
  // Hiding is treated as losing focus.
  static_cast<WebWindow*>(data)->refresh_focus(false);
}

void WebWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  // Nulling these makes later calls throw through checked_window and makes deliver_event a no-op.
  self->window_ = nullptr;
  self->view_ = nullptr;
  self->on_event_(self->label_, WindowEvent::Destroyed);
}

// Reports a real change of focus once: to the page, then to the window rules.
void WebWindow::refresh_focus(bool focus_arrived) {
  if (!window_) return;
  // The actual focus state is read rather than trusted from the event.
  const bool focused = window_has_input_focus(window_);
  const FocusChange change = read_focus_change(
      {focused_, focused, focus_arrived, gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE});
  focused_ = focused;
  if (change.tell_page) {
    deliver_event(
        nlohmann::json{{"event", kWindowFocusChangedEvent}, {"payload", {{"focused", focused}}}}
            .dump());
  }
  if (change.event) on_event_(label_, *change.event);
}

GtkWindow* WebWindow::checked_window() const {
  if (!window_) throw std::runtime_error("The window \"" + label_ + "\" is closed");
  return window_;
}

void WebWindow::load_page() {
  // The page is requested at most once, and never without a view.
  if (page_requested_ || !view_) return;
  page_requested_ = true;
  webkit_web_view_load_uri(view_, page_url_.c_str());
}

void WebWindow::show() {
  GtkWindow* window = checked_window();
  load_page();  // a window shown before its page was due shows it loading, not blank
  gtk_widget_show(GTK_WIDGET(window));
}
void WebWindow::hide() { gtk_widget_hide(GTK_WIDGET(checked_window())); }
void WebWindow::close() { gtk_window_close(checked_window()); }

void WebWindow::center() {
  GtkWindow* window = checked_window();
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  // A visible window centres on its own monitor, a hidden one on the primary.
  GdkMonitor* monitor = (gdk_window && gtk_widget_get_visible(GTK_WIDGET(window)))
                            ? gdk_display_get_monitor_at_window(display, gdk_window)
                            : gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) throw std::runtime_error("There is no monitor to centre the window on");
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  // A work area at x = 0 with width 1920 and a window 800 wide gives x = 560.
  gtk_window_move(window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

void WebWindow::set_focus() {
  GtkWindow* window = checked_window();
  guint32 timestamp = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
  // A real server timestamp keeps the window manager's focus-stealing prevention from refusing.
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) timestamp = gdk_x11_get_server_time(gdk_window);
#endif
  gtk_window_present_with_time(window, timestamp);
  // Focus goes to the view so the page receives the keyboard.
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void WebWindow::set_size(LogicalSize size) {
  GtkWindow* window = checked_window();
  // A fixed-size window takes its size from the view's request, so that request must change too.
  if (!resizable_) gtk_widget_set_size_request(GTK_WIDGET(view_), size.width, size.height);
  gtk_window_resize(window, size.width, size.height);
}

bool WebWindow::is_visible() const { return gtk_widget_get_visible(GTK_WIDGET(checked_window())); }

bool WebWindow::is_focused() const { return window_has_input_focus(checked_window()); }

LogicalSize WebWindow::inner_size() const {
  int width = 0, height = 0;
  gtk_window_get_size(checked_window(), &width, &height);
  return {width, height};
}

std::string WebWindow::title() const {
  const char* title = gtk_window_get_title(checked_window());
  return title ? title : "";
}

double WebWindow::scale_factor() const {
  return gtk_widget_get_scale_factor(GTK_WIDGET(checked_window()));
}

void WebWindow::deliver_event(const std::string& event_json) {
  if (!view_) return;
  if (!page_loaded_) {
    pending_events_.push_back(event_json);
    return;
  }
  // The "?." skips the call when no dispatcher exists, and "; undefined" makes the script's value
  // undefined instead of the dispatcher's return.
  run_script("window.__orvelleDispatch?.(" + event_json + "); undefined");
}

void WebWindow::run_script(const std::string& script) {
  // Length -1 reads up to the NUL; with no callback the result is discarded.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

}  // namespace orvelle::gtk
