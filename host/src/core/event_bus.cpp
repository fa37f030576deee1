#include "core/event_bus.h"

#include <stdexcept>

namespace orvelle {

void EventBus::emit(std::string_view event, const nlohmann::json& payload,
                    const std::optional<std::string>& target) {
  // ASCII-only JSON: the text is spliced into a script, so no raw line separators reach it.
  const std::string text =
      nlohmann::json{{"event", event}, {"payload", payload}}.dump(-1, ' ', true);
  if (target) {
    WindowHandle* window = windows_.find(*target);
    if (!window) throw std::runtime_error("There is no window labelled \"" + *target + "\"");
    window->deliver_event(text);
    return;
  }
  for (const auto& label : windows_.labels())
    if (WindowHandle* window = windows_.find(label)) window->deliver_event(text);
}

}  // namespace orvelle
