// Timestamps travel and are stored as ISO 8601 UTC text with milliseconds
// ("2026-01-05T15:07:00.123Z"): sortable as text, parseable by every client.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace orvelle {

std::string format_timestamp(std::chrono::system_clock::time_point t);
std::optional<std::chrono::system_clock::time_point> parse_timestamp(std::string_view text);

}  // namespace orvelle
