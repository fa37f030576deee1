// Serves the pages stored in the program (a GResource) on their own URI scheme.
#pragma once

#include "platform/linux/gtk_compat.h"

namespace orvelle::gtk {

// Registers the pages' scheme on the context, marked secure so WebCrypto is available.
// Must run before any page loads.
void register_ui_scheme(WebKitWebContext* context);

}  // namespace orvelle::gtk
