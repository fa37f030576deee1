// Whether the web views composite their layers with OpenGL or paint straight on the CPU.
//
// Without a GPU, WebKit's compositor still runs, on Mesa's software renderer: every layer is
// painted on the CPU and then drawn once more by LLVM-compiled shaders, in a web process that
// carries the compiler and the GL state besides (about 80 MB here, with a slower first paint and
// frame). Painting on the CPU alone gives the same pixels for the one cost. With a GPU the
// compositor is what keeps scrolling and animation off the CPU, so it stays.
#pragma once

#include <optional>
#include <string_view>

namespace orvelle {

struct GraphicsFacts {
  // A DRM render node (/dev/dri/renderD*) exists: some GPU can render for this user.
  bool has_render_node = false;
  // The value of LIBGL_ALWAYS_SOFTWARE, when set: Mesa then renders in software whatever the GPU.
  std::optional<std::string_view> always_software;
};

// True when GL in this session would be software rendering, so the views paint on the CPU.
bool paint_on_cpu(const GraphicsFacts& facts);

}  // namespace orvelle
