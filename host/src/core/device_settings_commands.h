// The host commands behind the "This device" settings: `device_settings_load` answers the stored
// settings, `device_settings_save` (`settings`: the fields to change) stores them and answers
// the result. `changed` runs after every successful save, so the host applies them at once.
#pragma once

#include <functional>
#include <string>

#include "bridge/command_registry.h"
#include "core/device_settings.h"

namespace orvelle {

void register_device_settings_commands(CommandRegistry& registry, DeviceSettings& current,
                                       std::string path,
                                       std::function<void(const DeviceSettings&)> changed);

}  // namespace orvelle
