// Standard base64 with padding, as the bridge carries HTTP bodies. Decoding is strict: anything
// that is not canonical standard base64 is refused rather than silently repaired.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvelle {

std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace orvelle
