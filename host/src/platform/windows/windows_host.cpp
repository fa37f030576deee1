/*
 * Runs the Windows start sequence: it sorts the command-line arguments into deep links, claims the
 * single instance, then registers the quick-search shortcut. claim answers null when a running
 * instance took the links, and start then reports false. Otherwise the claimed instance later
 * calls links_from_later_start on this thread with another start's links. Those links are checked
 * the same way, announced to the pages and followed by bringing up the main window.
 */
#include "platform/windows/windows_host.h"

#include "core/app_identity.h"
#include "core/window_rules.h"
#include "core/window_table.h"

namespace orvelle::win {

WindowsHostServices::WindowsHostServices(WindowDirectory& windows, std::ostream& log,
                                         std::wstring instance_name)
    : windows_(windows),
      log_(log),
      instance_name_(std::move(instance_name)),
      events_(windows),
      shortcut_([this](const Shortcut& shortcut, KeyState state) {
        // windows_ is declared before shortcut_, so it is already bound when this callback is
        // built.
        handle_shortcut(windows_, shortcut, state);
      }) {}

bool WindowsHostServices::start(const std::vector<std::string>& arguments) {
  // Rejected arguments are logged even by a start that only hands over; only accepted links go to
  // the running instance.
  const DeepLinks::Outcome outcome = deep_links_.open(arguments);
  report_rejected(outcome);
  instance_ = SingleInstance::claim(instance_name_, outcome.links,
                                    [this](std::vector<std::string> links) {
                                      links_from_later_start(std::move(links));
                                    });
  if (!instance_) return false;
  // Only the start that keeps running finishes its start links.
  deep_links_.finish_start();
  // Without the shortcut the program still works, so its loss is reported, not fatal.
  try {
    shortcut_.register_shortcut(kQuickSearchShortcut);
  } catch (const std::exception& e) {
    log_ << "Orvelle: the quick-search shortcut Ctrl+Shift+K is unavailable (" << e.what()
         << ")\n";
  }
  return true;
}

void WindowsHostServices::report_rejected(const DeepLinks::Outcome& outcome) {
  for (const auto& rejected : outcome.rejected)
    log_ << "Orvelle: ignoring \"" << rejected << "\": it is not an " << identity::kDeepLinkScheme
         << ": link\n";
}

void WindowsHostServices::links_from_later_start(std::vector<std::string> links) {
  const DeepLinks::Outcome outcome = deep_links_.open(links);
  report_rejected(outcome);
  if (outcome.announce) {
    try {
      events_.emit(kDeepLinksOpenedEvent, outcome.links);
    } catch (const std::exception& e) {
      log_ << "Orvelle: could not deliver links: " << e.what() << "\n";
    }
  }
  // Runs even when nothing was announced, so a plain second start still brings the main window up.
  bring_up_main();
}

void WindowsHostServices::bring_up_main() {
  WindowHandle* main = windows_.find(kMainWindow);
  if (!main) return;
  // Each step is guarded on its own, so a failed show still tries set_focus; failures are dropped.
  for (auto step : {&WindowHandle::show, &WindowHandle::set_focus}) {
    try {
      (main->*step)();
    } catch (const std::exception&) {
    }
  }
}

}  // namespace orvelle::win
