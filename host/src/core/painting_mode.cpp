#include "core/painting_mode.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace orvelle {
namespace {

// Mesa reads the variable as a boolean: these spellings are false, any other is true.
bool mesa_truthy(std::string_view value) {
  std::string lower(value);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  constexpr std::array<std::string_view, 5> kFalse{"0", "n", "no", "f", "false"};
  return std::find(kFalse.begin(), kFalse.end(), lower) == kFalse.end();
}

}  // namespace

bool paint_on_cpu(const GraphicsFacts& facts) {
  if (facts.always_software && mesa_truthy(*facts.always_software)) return true;
  return !facts.has_render_node;
}

}  // namespace orvelle
