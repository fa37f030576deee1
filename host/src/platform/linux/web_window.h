// One host window: a GtkWindow holding a WebKitWebView that shows one of the stored pages, with
// its own content manager so the bridge knows which window a message came from.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/bridge_dispatcher.h"
#include "core/window_rules.h"
#include "core/window_table.h"
#include "platform/linux/gtk_compat.h"

namespace orvelle::gtk {

struct WebWindowOptions {
  GtkApplication* application;
  WebKitWebContext* context;
  WebKitWebView* related_view;  // shares this view's web process when given
  bool debug;                   // dev tools and context menu
  bool automation;              // the view may be driven by WebDriver
  bool load_later;              // the page loads on load_page() or when first shown
  bool paint_on_cpu;            // no GL compositing (core/painting_mode.h)
};

class WebWindow : public WindowHandle {
 public:
  using MessageFn = std::function<void(const std::string& label, const std::string& json, ReplyFn)>;
  using EventFn = std::function<void(const std::string& label, WindowEvent)>;

  WebWindow(const WindowConfig& config, const WebWindowOptions& options, MessageFn on_message,
            EventFn on_event);
  ~WebWindow() override;
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  const std::string& label() const { return label_; }
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* view() const { return view_; }
  bool alive() const { return window_ != nullptr; }
  // Loads the window's page, once (at construction unless the window was made to load later).
  void load_page();

  void show() override;
  void hide() override;
  void center() override;
  void set_focus() override;
  void close() override;
  void set_size(LogicalSize size) override;
  bool is_visible() const override;
  bool is_focused() const override;
  LogicalSize inner_size() const override;
  std::string title() const override;
  double scale_factor() const override;
  void deliver_event(const std::string& event_json) override;

 private:
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_web_process_terminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason, gpointer self);
  static gboolean on_focus_change(GtkWidget*, GdkEvent*, gpointer self);
  static void on_visibility_change(GtkWidget*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);

  GtkWindow* checked_window() const;
  void refresh_focus(bool focus_arrived);
  void run_script(const std::string& script);

  std::string label_;
  std::string page_url_;
  bool page_requested_ = false;
  bool resizable_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_manager_ = nullptr;
  MessageFn on_message_;
  EventFn on_event_;
  bool page_loaded_ = false;
  std::vector<std::string> pending_events_;  // held until the page has loaded
  bool focused_ = false;                     // the focus state last reported
};

}  // namespace orvelle::gtk
