/*
 * Finds a window's fixed settings by label with a linear scan, returning nullptr for an unknown
 * label.
 */
#include "core/window_table.h"

namespace orvelle {

const WindowConfig* find_window_config(std::string_view label) {
  for (const auto& config : kWindowTable)
    if (config.label == label) return &config;
  return nullptr;
}

}  // namespace orvelle
