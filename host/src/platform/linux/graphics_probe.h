// What this session's graphics can do, read without starting GL.
#pragma once

#include "core/painting_mode.h"

namespace orvelle::gtk {

GraphicsFacts probe_graphics();

}  // namespace orvelle::gtk
