/*
 * Reads what the session's graphics can do, without starting GL.
 */
#include "platform/linux/graphics_probe.h"

#include <glib.h>

#include <cstdlib>

namespace orvelle::gtk {

GraphicsFacts probe_graphics() {
  GraphicsFacts facts;
  if (GDir* dri = g_dir_open("/dev/dri", 0, nullptr)) {
    while (const char* name = g_dir_read_name(dri))
      if (g_str_has_prefix(name, "renderD")) facts.has_render_node = true;
    g_dir_close(dri);
  }
  // Filled only when the variable is set, whatever its value.
  if (const char* value = std::getenv("LIBGL_ALWAYS_SOFTWARE")) facts.always_software = value;
  return facts;
}

}  // namespace orvelle::gtk
