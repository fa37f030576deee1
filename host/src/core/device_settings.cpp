/*
 * Checks, reads and writes the per-device settings. Every value passes through
 * `merge_device_settings`, which tests each present field against its fixed list of choices.
 * Loading goes through it one field at a time, so a bad value falls back to its default. Saving
 * creates the folder first, then writes indented JSON.
 */
#include "core/device_settings.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <stdexcept>

namespace orvelle {
namespace {

using nlohmann::json;

// `at` throws if `name` is absent; the caller checks `contains` first. The value must be a JSON
// integer in `choices`, so 15.0 or "15" is refused. The message reads, for example, "Lock after
// inactivity must be one of 0, 1, 5, 15, 30, 60."
int choice_field(const json& object, const char* name, const std::vector<int>& choices,
                 const char* what) {
  const json& value = object.at(name);
  if (!value.is_number_integer() ||
      std::find(choices.begin(), choices.end(), value.get<int>()) == choices.end()) {
    std::string list;
    // The separator goes only between entries, not before the first.
    for (int c : choices) list += (list.empty() ? "" : ", ") + std::to_string(c);
    throw std::invalid_argument(std::string(what) + " must be one of " + list + ".");
  }
  return value.get<int>();
}

}  // namespace

const std::vector<int>& lock_after_minutes_choices() {
  static const std::vector<int> choices{0, 1, 5, 15, 30, 60};
  return choices;
}

const std::vector<int>& clear_clipboard_seconds_choices() {
  static const std::vector<int> choices{0, 30, 60, 120};
  return choices;
}

json device_settings_to_json(const DeviceSettings& settings) {
  return {{"lockAfterMinutes", settings.lock_after_minutes},
          {"clearClipboardSeconds", settings.clear_clipboard_seconds}};
}

DeviceSettings merge_device_settings(const DeviceSettings& base, const json& object) {
  if (!object.is_object()) throw std::invalid_argument("Device settings must be an object.");
  // Starting from `base` lets a missing field keep its current value.
  DeviceSettings merged = base;
  if (object.contains("lockAfterMinutes"))
    merged.lock_after_minutes = choice_field(object, "lockAfterMinutes",
                                             lock_after_minutes_choices(), "Lock after inactivity");
  if (object.contains("clearClipboardSeconds"))
    merged.clear_clipboard_seconds =
        choice_field(object, "clearClipboardSeconds", clear_clipboard_seconds_choices(),
                     "Clear copied secrets after");
  return merged;
}

DeviceSettings load_device_settings(const std::string& path) {
  gchar* text = nullptr;
  gsize length = 0;
  // A file that cannot be read gives the default values.
  if (!g_file_get_contents(path.c_str(), &text, &length, nullptr)) return {};
  // With exceptions off, text that is not JSON parses to a non-object, so the loop below skips
  // every field.
  const json parsed = json::parse(std::string(text, length), nullptr, false);
  g_free(text);
  DeviceSettings settings;
  // Field by field, so one damaged value does not take the other with it.
  for (const char* field : {"lockAfterMinutes", "clearClipboardSeconds"}) {
    if (!parsed.is_object() || !parsed.contains(field)) continue;
    try {
      // Each field is merged alone: {"lockAfterMinutes": 7, "clearClipboardSeconds": 30} loads as
      // 15 and 30.
      settings = merge_device_settings(settings, json{{field, parsed.at(field)}});
    } catch (const std::invalid_argument&) {
    }
  }
  return settings;
}

void save_device_settings(const std::string& path, const DeviceSettings& settings) {
  gchar* folder = g_path_get_dirname(path.c_str());
  // An existing folder counts as success; new folders get owner-only permissions.
  const int made = g_mkdir_with_parents(folder, 0700);
  g_free(folder);
  const std::string text = device_settings_to_json(settings).dump(2) + "\n";
  GError* error = nullptr;
  if (made != 0 ||
      !g_file_set_contents(path.c_str(), text.c_str(), static_cast<gssize>(text.size()), &error)) {
    // If the folder failed, `||` skipped the write and `error` is still null, so the folder reason
    // is used.
    std::string reason = error ? error->message : "its folder could not be created";
    if (error) g_error_free(error);
    throw std::runtime_error("Could not save the settings of this device: " + reason);
  }
}

}  // namespace orvelle
