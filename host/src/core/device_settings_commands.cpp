/*
 * Registers the two commands around one shared `current`. It is captured by reference, so that
 * object must outlive the registry. Save merges the request onto `current`, stores it, and only
 * then updates and reports it.
 */
#include "core/device_settings_commands.h"

#include <stdexcept>

namespace orvelle {

void register_device_settings_commands(CommandRegistry& registry, DeviceSettings& current,
                                       std::string path,
                                       std::function<void(const DeviceSettings&)> changed) {
  registry.add("device_settings_load",
               [&current](const nlohmann::json&) { return device_settings_to_json(current); });
  registry.add("device_settings_save", [&current, path = std::move(path),
                                        changed = std::move(changed)](const nlohmann::json& args) {
    auto it = args.find("settings");
    // A missing field and a refused value both become CommandError. A storage failure escapes as
    // the runtime_error from `save_device_settings`.
    if (it == args.end()) throw CommandError("missing field `settings`");
    DeviceSettings next;
    try {
      next = merge_device_settings(current, *it);
    } catch (const std::invalid_argument& e) {
      throw CommandError(e.what());
    }
    save_device_settings(path, next);  // nothing changes unless it is stored
    current = next;
    // `changed` may be empty, so it is tested before the call.
    if (changed) changed(current);
    return device_settings_to_json(current);
  });
}

}  // namespace orvelle
