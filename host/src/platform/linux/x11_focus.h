// Whether a toplevel really holds the keyboard focus.
//
// GTK's own focus flag drops while any key grab is active, and the Ctrl+Shift+K grab is one: a
// press of the shortcut would make the quick-search window look unfocused (and fire a focus-out)
// although nothing changed. Asking the X server for the input focus gives the real answer.
#pragma once

#include "platform/linux/gtk_compat.h"

namespace orvelle::gtk {

bool window_has_input_focus(GtkWindow* window);

}  // namespace orvelle::gtk
