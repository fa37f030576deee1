// The system clipboard (the CLIPBOARD selection) through GtkClipboard.
#pragma once

#include "core/platform_services.h"

namespace orvelle::gtk {

class GtkClipboardService : public Clipboard {
 public:
  void write_text(const std::string& text) override;
  void read_text(std::function<void(std::optional<std::string>)> done) override;
};

}  // namespace orvelle::gtk
