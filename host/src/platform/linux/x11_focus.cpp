/*
 * Decides whether a GTK toplevel holds the keyboard focus. On an X11 window it asks the X server
 * for the input focus and walks up the focus window's parents looking for the toplevel. Other
 * backends fall back to gtk_window_is_active.
 */
#include "platform/linux/x11_focus.h"

namespace orvelle::gtk {

bool window_has_input_focus(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  // An unrealized or hidden window never counts as focused.
  if (!gdk_window || !gtk_widget_get_visible(GTK_WIDGET(window))) return false;
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_WINDOW(gdk_window)) {
    GdkDisplay* display = gdk_window_get_display(gdk_window);
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    const Window target = GDK_WINDOW_XID(gdk_window);
    // The trap swallows X errors, such as XQueryTree on a focus window that vanished mid-walk, and
    // the loop then stops at the failed query.
    gdk_x11_display_error_trap_push(display);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(xdisplay, &focus, &revert);
    bool found = false;
    // The focus may sit on a child of the toplevel (GDK's focus proxy): walk up to the root.
    while (focus != None && focus != PointerRoot) {
      if (focus == target) {
        found = true;
        break;
      }
      Window root = None, parent = None, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(xdisplay, focus, &root, &parent, &children, &count)) break;
      if (children) XFree(children);
      // Reaching the root without meeting the toplevel means the focus is elsewhere.
      if (focus == root) break;
      focus = parent;
    }
    gdk_x11_display_error_trap_pop_ignored(display);
    return found;
  }
#endif
  return gtk_window_is_active(window);
}

}  // namespace orvelle::gtk
