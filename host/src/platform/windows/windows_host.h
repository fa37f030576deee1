// The Windows start sequence up to the windows: one instance per session (a later start hands
// its links over and ends), the links the program was started with, links of later starts
// delivered to the pages, and Ctrl+Shift+K. The window backend (WebView2, docs/windows.md) makes
// the windows before start() and runs the message loop after it.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/deep_links.h"
#include "core/event_bus.h"
#include "core/platform_services.h"
#include "platform/windows/hotkey_shortcut.h"
#include "platform/windows/single_instance.h"

namespace orvelle::win {

class WindowsHostServices {
 public:
  // `log` gets the program's stderr lines (ignored arguments, a missing shortcut).
  WindowsHostServices(WindowDirectory& windows, std::ostream& log,
                      std::wstring instance_name = default_instance_name());

  // `arguments` are the command-line arguments after the program name. Answers false when they
  // went to the running instance: the process then ends with status 0.
  bool start(const std::vector<std::string>& arguments);

  DeepLinks& deep_links() { return deep_links_; }
  HotkeyShortcut& shortcut() { return shortcut_; }

 private:
  void report_rejected(const DeepLinks::Outcome& outcome);
  void links_from_later_start(std::vector<std::string> links);
  void bring_up_main();

  WindowDirectory& windows_;
  std::ostream& log_;
  std::wstring instance_name_;
  EventBus events_;
  DeepLinks deep_links_;
  HotkeyShortcut shortcut_;
  std::unique_ptr<SingleInstance> instance_;
};

}  // namespace orvelle::win
