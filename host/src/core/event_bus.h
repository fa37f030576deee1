// The event bus, host to pages: an event reaches every window, or the one window named.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform_services.h"

namespace orvelle {

// Events that come from the host's services rather than from a page.
inline constexpr std::string_view kDeepLinksOpenedEvent = "deep-links-opened";
inline constexpr std::string_view kWindowFocusChangedEvent = "window-focus-changed";

class EventBus {
 public:
  explicit EventBus(WindowDirectory& windows) : windows_(windows) {}

  // Without a target the event goes to every window; a target that names no window throws.
  void emit(std::string_view event, const nlohmann::json& payload,
            const std::optional<std::string>& target = std::nullopt);

 private:
  WindowDirectory& windows_;
};

}  // namespace orvelle
