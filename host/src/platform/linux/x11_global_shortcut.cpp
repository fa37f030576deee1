/*
 * Registers system-wide shortcuts on X11 as passive key grabs on the root window and reports their
 * presses and releases to one handler. register_shortcut maps the key letter to a keycode, grabs
 * it under every lock-key variant, records a Grab and installs a single root-window event filter.
 * filter matches key events against the recorded grabs and uses each grab's held flag to report
 * one press per hold. unregister_shortcut and the destructor release the same variants.
 */
#include "platform/linux/x11_global_shortcut.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace orvelle::gtk {
namespace {

Display* x_display() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display))
    throw std::runtime_error("global shortcuts need an X11 display");
  return GDK_DISPLAY_XDISPLAY(display);
}

// Num Lock sits on whichever modifier the keyboard map gives it.
unsigned num_lock_mask(Display* display) {
  unsigned mask = 0;
  XModifierKeymap* map = XGetModifierMapping(display);
  const KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
  // Finds the modifier row holding the Num Lock keycode; with Num Lock on Mod2 (row 4) the mask is
  // 1 << 4, that is Mod2Mask, and with no Num Lock key it stays 0.
  for (int modifier = 0; modifier < 8 && num_lock; ++modifier)
    for (int k = 0; k < map->max_keypermod; ++k)
      if (map->modifiermap[modifier * map->max_keypermod + k] == num_lock) mask = 1u << modifier;
  XFreeModifiermap(map);
  return mask;
}

unsigned x_modifiers(unsigned modifiers) {
  unsigned mask = 0;
  if (modifiers & kControl) mask |= ControlMask;
  if (modifiers & kShift) mask |= ShiftMask;
  if (modifiers & kAlt) mask |= Mod1Mask;
  if (modifiers & kSuper) mask |= Mod4Mask;
  return mask;
}

std::vector<unsigned> lock_variants(Display* display) {
  const unsigned num = num_lock_mask(display);
  // XGrabKey matches the modifier state exactly, so each lock combination needs its own grab: with
  // Num Lock on Mod2 the list is {0, Lock, Mod2, Mod2|Lock}.
  std::vector<unsigned> variants{0, LockMask};
  if (num) variants.insert(variants.end(), {num, num | LockMask});
  return variants;
}

std::string describe(const Shortcut& shortcut) {
  std::string text;
  if (shortcut.modifiers & kControl) text += "Ctrl+";
  if (shortcut.modifiers & kAlt) text += "Alt+";
  if (shortcut.modifiers & kShift) text += "Shift+";
  if (shortcut.modifiers & kSuper) text += "Super+";
  return text + shortcut.key;
}

}  // namespace

X11GlobalShortcut::~X11GlobalShortcut() {
  // The filter goes first so no event reaches this object while it is being torn down.
  if (filter_installed_) gdk_window_remove_filter(gdk_get_default_root_window(), filter, this);
  for (const auto& grab : grabs_) ungrab(grab);
}

void X11GlobalShortcut::register_shortcut(const Shortcut& shortcut) {
  if (is_registered(shortcut)) return;
  Display* display = x_display();
  // Turns an uppercase key into its lowercase keysym name: 'K' gives "k", which XStringToKeysym
  // maps to XK_k.
  const char letter[] = {static_cast<char>(shortcut.key - 'A' + 'a'), 0};
  const KeySym keysym = XStringToKeysym(letter);
  const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
  if (!keycode) throw std::runtime_error("the keyboard has no key " + describe(shortcut));

  const Grab grab{shortcut, keycode, x_modifiers(shortcut.modifiers), false};
  GdkDisplay* gdk_display = gdk_display_get_default();
  gdk_x11_display_error_trap_push(gdk_display);
  for (unsigned lock : lock_variants(display))
    XGrabKey(display, keycode, grab.modifiers | lock, DefaultRootWindow(display), False,
             GrabModeAsync, GrabModeAsync);
  // XSync makes any grab errors (such as BadAccess when another client holds the combination)
  // arrive before the trap is popped and checked.
  XSync(display, False);
  if (gdk_x11_display_error_trap_pop(gdk_display)) {
    // The grab was never recorded, so on this failure nothing refers to it afterwards.
    ungrab(grab);  // drop the variants that did succeed
    throw std::runtime_error(describe(shortcut) + " is already taken by another program");
  }
  grabs_.push_back(grab);

  // Without this, holding the keys would look like a stream of press-release pairs.
  Bool detectable = False;
  XkbSetDetectableAutoRepeat(display, True, &detectable);
  // One filter serves every grab; it is added once and removed only in the destructor.
  if (!filter_installed_) {
    gdk_window_add_filter(gdk_get_default_root_window(), filter, this);
    filter_installed_ = true;
  }
}

void X11GlobalShortcut::unregister_shortcut(const Shortcut& shortcut) {
  auto it = std::find_if(grabs_.begin(), grabs_.end(),
                         [&](const Grab& g) { return g.shortcut == shortcut; });
  if (it == grabs_.end()) return;
  ungrab(*it);
  grabs_.erase(it);
}

bool X11GlobalShortcut::is_registered(const Shortcut& shortcut) const {
  return std::any_of(grabs_.begin(), grabs_.end(),
                     [&](const Grab& g) { return g.shortcut == shortcut; });
}

void X11GlobalShortcut::ungrab(const Grab& grab) {
  GdkDisplay* gdk_display = gdk_display_get_default();
  // With no X11 display left there is nothing to ungrab.
  if (!gdk_display || !GDK_IS_X11_DISPLAY(gdk_display)) return;
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
  gdk_x11_display_error_trap_push(gdk_display);
  for (unsigned lock : lock_variants(display))
    XUngrabKey(display, grab.keycode, grab.modifiers | lock, DefaultRootWindow(display));
  gdk_x11_display_error_trap_pop_ignored(gdk_display);
}

GdkFilterReturn X11GlobalShortcut::filter(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  auto* self = static_cast<X11GlobalShortcut*>(data);
  const auto* event = static_cast<XEvent*>(xevent);
  if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
  // Masking strips lock and pointer-button bits: Ctrl+Shift with Num Lock on Mod2 arrives as state
  // 0x15 and becomes 0x5, equal to ControlMask | ShiftMask.
  constexpr unsigned kRelevant = ControlMask | ShiftMask | Mod1Mask | Mod4Mask;
  for (auto& grab : self->grabs_) {
    if (event->xkey.keycode != grab.keycode) continue;
    if (event->type == KeyPress) {
      if ((event->xkey.state & kRelevant) != grab.modifiers) continue;
      if (grab.held) return GDK_FILTER_REMOVE;  // auto-repeat
      grab.held = true;
      // Copied so the handler receives a value that stays valid if it unregisters the shortcut and
      // erases this grab.
      const Shortcut shortcut = grab.shortcut;
      self->handler_(shortcut, KeyState::Pressed);
    } else {
      // The modifiers may already be up, so a release is matched by its key alone.
      if (!grab.held) continue;
      grab.held = false;
      const Shortcut shortcut = grab.shortcut;
      self->handler_(shortcut, KeyState::Released);
    }
    // Removing the event keeps GDK from delivering a grabbed key any further.
    return GDK_FILTER_REMOVE;
  }
  return GDK_FILTER_CONTINUE;
}

}  // namespace orvelle::gtk
