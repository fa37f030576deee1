// The host's live windows by label, in window-table order.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/linux/web_window.h"

namespace orvelle::gtk {

class WindowSet : public WindowDirectory {
 public:
  WebWindow* add(std::unique_ptr<WebWindow> window);
  // Drops a destroyed window; the object itself goes once the current signal has returned.
  void remove(const std::string& label);
  WebWindow* web_window(std::string_view label);

  WindowHandle* find(std::string_view label) override { return web_window(label); }
  std::vector<std::string> labels() const override;

 private:
  std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows_;
};

}  // namespace orvelle::gtk
