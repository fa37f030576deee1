// Settings that belong to this computer rather than to the account: when an unattended vault
// locks itself and when a copied secret leaves the clipboard. Kept by the host in a small JSON
// file, because the host enforces both (input in either window, a clipboard that outlives the
// page), and a page's local storage is out of the host's reach.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace orvelle {

struct DeviceSettings {
  int lock_after_minutes = 15;      // 0: never
  int clear_clipboard_seconds = 0;  // 0: never

  bool operator==(const DeviceSettings&) const = default;
};

// The choices offered; anything else is refused.
const std::vector<int>& lock_after_minutes_choices();       // 0, 1, 5, 15, 30, 60
const std::vector<int>& clear_clipboard_seconds_choices();  // 0, 30, 60, 120

// `{ "lockAfterMinutes": n, "clearClipboardSeconds": n }`.
nlohmann::json device_settings_to_json(const DeviceSettings& settings);

// Applies the fields present in `json` on top of `base`. Throws std::invalid_argument with a
// sentence a user can act on for a field of the wrong type or a value outside its choices.
DeviceSettings merge_device_settings(const DeviceSettings& base, const nlohmann::json& json);

// Reads the file; a missing, unreadable or damaged file gives the defaults (the settings are a
// convenience and must never stop the program).
DeviceSettings load_device_settings(const std::string& path);

// Writes the file atomically, creating its folder. Throws std::runtime_error on failure.
void save_device_settings(const std::string& path, const DeviceSettings& settings);

}  // namespace orvelle
