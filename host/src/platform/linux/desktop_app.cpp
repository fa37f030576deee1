#include "platform/linux/desktop_app.h"

#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bridge/command_registry.h"
#include "core/app_identity.h"
#include "core/bridge_dispatcher.h"
#include "core/deep_links.h"
#include "core/event_bus.h"
#include "core/permission_manifest.h"
#include "core/settings.h"
#include "core/vault_cache_commands.h"
#include "core/window_rules.h"
#include "core/window_table.h"
#include "platform/linux/desktop_integration.h"
#include "platform/linux/gio_url_opener.h"
#include "platform/linux/graphics_probe.h"
#include "platform/linux/gtk_clipboard.h"
#include "platform/linux/soup_http_service.h"
#include "platform/linux/soup_stream_service.h"
#include "platform/linux/ui_scheme.h"
#include "platform/linux/window_set.h"
#include "platform/linux/x11_global_shortcut.h"

#ifdef ORVELLE_HAVE_SESSION
#include "session/prefetching_credential_store.h"
#include "session/session_commands.h"
#endif
#ifdef ORVELLE_HAVE_QUICKSEARCH
#include "quicksearch/quicksearch_commands.h"
#endif

extern "C" void orvelle_ui_register_resource(void);

namespace orvelle::gtk {
namespace {

#ifdef ORVELLE_HAVE_QUICKSEARCH
// Runs `work` on GLib's worker threads, then `then` on the main loop.
void run_in_background(std::function<void()> work, std::function<void()> then) {
  struct Job {
    std::function<void()> work, then;
  };
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        static_cast<Job*>(g_task_get_task_data(G_TASK(result)))->then();
      },
      nullptr);
  g_task_set_task_data(task, new Job{std::move(work), std::move(then)},
                       [](gpointer job) { delete static_cast<Job*>(job); });
  g_task_run_in_thread(task, [](GTask* self, gpointer, gpointer job, GCancellable*) {
    static_cast<Job*>(job)->work();
    g_task_return_boolean(self, TRUE);
  });
  g_object_unref(task);
}
#endif

constexpr char kStartFailure[] = "error while running Orvelle desktop";

// How long after the main page has loaded the quick-search page follows it.
constexpr guint kQuickSearchPageDelayMs = 1000;

struct StartOptions {
  bool debug = false;       // dev tools and the context menu
  bool automation = false;  // WebKitWebDriver may drive the windows
};

std::string user_dir(const char* base) {
  gchar* path = g_build_filename(base, std::string(identity::kIdentifier).c_str(), nullptr);
  std::string result = path;
  g_free(path);
  return result;
}

class DesktopApp {
 public:
  DesktopApp(StartOptions options, Settings settings);
  ~DesktopApp();
  int run(int argc, char** argv);

 private:
  static void on_activate(GApplication*, gpointer self);
  static void on_open(GApplication*, GFile** files, gint count, const gchar*, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);
  static void on_main_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  void start();  // windows and the start-up hook, once
  void create_window(const WindowConfig& config);
  void bring_up_main();
  void fail(const std::exception& error);
  void on_window_event(const std::string& label, WindowEvent event);
  void request_lock(LockReason reason);
  void show_quick_search();
  void grab_shortcut_x11();
  void load_quick_search_page();

  StartOptions options_;
  // Shell services, in the order they are added.
  GioUrlOpener opener_;
  GtkClipboardService clipboard_;
  SoupHttpService http_;
  SoupStreamService streams_;
  DeepLinks deep_links_;
  WindowSet windows_;
  X11GlobalShortcut shortcut_{
      [this](const Shortcut& s, KeyState state) { handle_shortcut(windows_, s, state); }};
#ifdef ORVELLE_HAVE_QUICKSEARCH
  QuickSearchIndex quicksearch_index_;  // created empty before the windows exist
#endif
#ifdef ORVELLE_HAVE_SESSION
  std::unique_ptr<CredentialStore> credential_store_;
#endif
  CommandRegistry commands_;
  // The status icon, locking with the system, the settings of this device, the shortcut's
  // backend.
  DesktopIntegration integration_{
      {[this] { bring_up_main(); }, [this] { show_quick_search(); },
       [this](LockReason reason) { request_lock(reason); },
       [this] { g_application_quit(G_APPLICATION(application_)); },
       [this] { handle_shortcut(windows_, kQuickSearchShortcut, KeyState::Pressed); },
       [this] { grab_shortcut_x11(); }},
      clipboard_,
      commands_};
  Settings settings_;
  // The sealed vault copies of this device, keyed by the service address in use.
  VaultCacheStore vault_cache_{user_dir(g_get_user_data_dir()) + "/vault-copies", settings_.api_url};
  PermissionManifest permissions_{{desktop_capability()}};
  EventBus events_{windows_};
  BridgeDispatcher bridge_{{commands_, permissions_, settings_, deep_links_, events_, windows_,
                            clipboard_, opener_, http_, streams_}};

  GtkApplication* application_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  bool started_ = false;
  bool main_handed_to_driver_ = false;
  gulong main_load_handler_ = 0;  // waits for the main page before the quick-search page loads
  const bool paint_on_cpu_ = orvelle::paint_on_cpu(probe_graphics());
  int exit_status_ = EXIT_SUCCESS;
};

DesktopApp::DesktopApp(StartOptions options, Settings settings)
    : options_(options), settings_(std::move(settings)) {
#ifdef ORVELLE_HAVE_SESSION
  // The main page's first question is the stored session: the read starts now, beside the
  // windows and the web process, instead of after the page has loaded.
  credential_store_ =
      std::make_unique<PrefetchingCredentialStore>(make_platform_credential_store());
  register_session_commands(commands_, *credential_store_);
#endif
#ifdef ORVELLE_HAVE_QUICKSEARCH
  // A 10,000-item list takes a good part of a second to decode and lower: a GLib worker thread
  // does it, so the windows keep painting.
  register_quicksearch_commands(commands_, quicksearch_index_, run_in_background);
#endif
  register_vault_cache_commands(commands_, vault_cache_);
  // A second start hands its links to the running instance and exits. Automation runs are no
  // exception: uniqueness is per session bus, and test harnesses give each run a private bus, so
  // a driver still never reaches someone else's windows.
  const GApplicationFlags flags = G_APPLICATION_HANDLES_OPEN;
  application_ = gtk_application_new(std::string(identity::kIdentifier).c_str(), flags);
  g_signal_connect(application_, "activate", G_CALLBACK(on_activate), this);
  g_signal_connect(application_, "open", G_CALLBACK(on_open), this);
}

DesktopApp::~DesktopApp() {
  g_object_unref(application_);
  if (context_) g_object_unref(context_);
}

int DesktopApp::run(int argc, char** argv) {
  const int status = g_application_run(G_APPLICATION(application_), argc, argv);
  return status != EXIT_SUCCESS ? status : exit_status_;
}

void DesktopApp::on_activate(GApplication*, gpointer data) {
  auto* self = static_cast<DesktopApp*>(data);
  if (!self->started_) {
    self->deep_links_.finish_start();
    self->start();
  } else {
    self->bring_up_main();
  }
}

void DesktopApp::on_open(GApplication*, GFile** files, gint count, const gchar*, gpointer data) {
  auto* self = static_cast<DesktopApp*>(data);
  std::vector<std::string> uris;
  for (gint i = 0; i < count; ++i) {
    gchar* uri = g_file_get_uri(files[i]);
    if (uri) uris.emplace_back(uri);
    g_free(uri);
  }
  const DeepLinks::Outcome outcome = self->deep_links_.open(uris);
  for (const auto& rejected : outcome.rejected)
    std::cerr << "Orvelle: ignoring \"" << rejected << "\": it is not an "
              << identity::kDeepLinkScheme << ": link\n";
  if (!self->started_) {
    self->start();
    return;
  }
  if (outcome.announce) {
    try {
      self->events_.emit(kDeepLinksOpenedEvent, outcome.links);
    } catch (const std::exception& e) {
      std::cerr << "Orvelle: could not deliver links: " << e.what() << "\n";
    }
  }
  self->bring_up_main();
}

void DesktopApp::start() {
  started_ = true;
  try {
    orvelle_ui_register_resource();
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", user_dir(g_get_user_data_dir()).c_str(), "base-cache-directory",
        user_dir(g_get_user_cache_dir()).c_str(), nullptr);
    context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    register_ui_scheme(context_);
    if (options_.automation) {
      webkit_web_context_set_automation_allowed(context_, TRUE);
      g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
    }
    for (const auto& config : kWindowTable) create_window(config);
    // The quick-search page has nothing to offer before the first unlock: it loads a moment
    // after the main page has, so the main page's first screen has the shared web process to
    // itself. Showing the window sooner loads it at once.
    if (WebWindow* main = windows_.web_window(kMainWindow))
      main_load_handler_ =
          g_signal_connect(main->view(), "load-changed", G_CALLBACK(on_main_load_changed), this);
    else
      load_quick_search_page();
  } catch (const std::exception& e) {
    fail(e);
    return;
  }
  // Start-up hook. Without the shortcut the program still works, so its loss is reported and
  // the start goes on.
  integration_.start_shortcut();
  integration_.start();
}

void DesktopApp::create_window(const WindowConfig& config) {
  // The quick-search view shares the main view's web process.
  WebWindow* main = windows_.web_window(kMainWindow);
  WebWindow* quicksearch = windows_.web_window(kQuickSearchWindow);
  WebWindow* related = config.label == kMainWindow ? quicksearch : main;
  WebWindowOptions options{application_,
                           context_,
                           related ? related->view() : nullptr,
                           options_.debug,
                           options_.automation,
                           config.label != kMainWindow,
                           paint_on_cpu_};
  windows_.add(std::make_unique<WebWindow>(
      config, options,
      [this](const std::string& label, const std::string& json, ReplyFn reply) {
        bridge_.handle(label, json, std::move(reply));
      },
      [this](const std::string& label, WindowEvent event) { on_window_event(label, event); }));
}

void DesktopApp::on_main_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* self = static_cast<DesktopApp*>(data);
  g_signal_handler_disconnect(view, self->main_load_handler_);
  self->main_load_handler_ = 0;
  g_timeout_add(
      kQuickSearchPageDelayMs,
      [](gpointer app) -> gboolean {
        static_cast<DesktopApp*>(app)->load_quick_search_page();
        return G_SOURCE_REMOVE;
      },
      self);
}

void DesktopApp::load_quick_search_page() {
  if (WebWindow* quick = windows_.web_window(kQuickSearchWindow)) quick->load_page();
}

void DesktopApp::on_window_event(const std::string& label, WindowEvent event) {
  handle_window_event(windows_, label, event);
#ifdef ORVELLE_HAVE_QUICKSEARCH
  // Whatever way the main page went, its copy responder went with it: no names may stay behind.
  if (ends_unlocked_page(label, event)) quicksearch_index_.clear();
#endif
  if (event == WindowEvent::Destroyed) {
    bridge_.forget_window(label);
    windows_.remove(label);
  }
}

// The vault locks in the main page; the host drops its own copy of the item names at once, so a
// lock holds even when the main window is closed or its page does not answer.
void DesktopApp::request_lock(LockReason reason) {
#ifdef ORVELLE_HAVE_QUICKSEARCH
  quicksearch_index_.clear();
#endif
  if (WindowHandle* quick = windows_.find(kQuickSearchWindow)) {
    try {
      quick->hide();
    } catch (const std::exception&) {
    }
  }
  if (!windows_.find(kMainWindow)) return;
  try {
    events_.emit(kLockRequestedEvent, {{"reason", lock_reason_name(reason)}},
                 std::string(kMainWindow));
  } catch (const std::exception& e) {
    std::cerr << "Orvelle: could not ask the main window to lock: " << e.what() << "\n";
  }
}

void DesktopApp::grab_shortcut_x11() {
  try {
    shortcut_.register_shortcut(kQuickSearchShortcut);
  } catch (const std::exception& e) {
    std::cerr << "Orvelle: the quick-search shortcut Ctrl+Shift+K is unavailable (" << e.what()
              << ")\n";
  }
}

// The tray's "Quick search": like the shortcut's press, but never hides.
void DesktopApp::show_quick_search() {
  WindowHandle* quick = windows_.find(kQuickSearchWindow);
  if (!quick) return;
  for (auto step : {&WindowHandle::center, &WindowHandle::show, &WindowHandle::set_focus}) {
    try {
      (quick->*step)();
    } catch (const std::exception&) {
    }
  }
}

// A later start (plain or with links) brings the main window forward, re-opening it if it was
// closed.
void DesktopApp::bring_up_main() {
  try {
    if (!windows_.find(kMainWindow)) create_window(*find_window_config(kMainWindow));
    WindowHandle* main = windows_.find(kMainWindow);
    main->show();
    main->set_focus();
  } catch (const std::exception& e) {
    std::cerr << "Orvelle: could not show the main window: " << e.what() << "\n";
  }
}

void DesktopApp::fail(const std::exception& error) {
  std::cerr << kStartFailure << ": " << error.what() << "\n";
  exit_status_ = EXIT_FAILURE;
  g_application_quit(G_APPLICATION(application_));
}

void DesktopApp::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                       gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(identity::kProductName).c_str());
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}

// A driver's first request for a browsing context (at session start) gets the main window, so
// a session begins on it; later requests get a plain window outside the window table, with no
// bridge permissions and no page of its own.
WebKitWebView* DesktopApp::on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  auto* self = static_cast<DesktopApp*>(data);
  WebWindow* main = self->windows_.web_window(kMainWindow);
  if (main && !self->main_handed_to_driver_) {
    self->main_handed_to_driver_ = true;
    return main->view();
  }
  GtkWidget* view =
      main ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", main->view(), nullptr))
           : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", self->context_,
                                     "is-controlled-by-automation", TRUE, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_application(GTK_WINDOW(window), self->application_);
  gtk_window_set_default_size(GTK_WINDOW(window), 1080, 720);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
  gtk_widget_show_all(window);
  return WEBKIT_WEB_VIEW(view);
}

}  // namespace

int run_desktop(int argc, char** argv) {
  StartOptions options;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i > 0 && arg == "--debug")
      options.debug = true;
    else if (i > 0 && arg == "--automation")
      options.automation = true;
    else
      args.push_back(argv[i]);
  }
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  char** rest = args.data();

  // Unsafe service addresses stop the start before anything is shown or sent.
  Settings settings;
  try {
    settings = load_settings([](const char* name) { return std::getenv(name); });
  } catch (const SettingsError& e) {
    std::cerr << kStartFailure << ": " << e.what() << "\n";
    return EXIT_FAILURE;
  }

  g_set_prgname("orvelle");
  g_set_application_name(std::string(identity::kProductName).c_str());
  gdk_set_allowed_backends("x11,*");
  if (!gtk_init_check(&count, &rest)) {
    const char* display = g_getenv("DISPLAY");
    std::cerr << kStartFailure << ": cannot open display"
              << (display && *display ? std::string(" ") + display
                                      : std::string(" (DISPLAY is not set)"))
              << "\n";
    return EXIT_FAILURE;
  }
  try {
    DesktopApp app(options, std::move(settings));
    return app.run(count, rest);
  } catch (const std::exception& e) {
    std::cerr << kStartFailure << ": " << e.what() << "\n";
    return EXIT_FAILURE;
  }
}

}  // namespace orvelle::gtk
