// System-wide keyboard shortcuts: a modifier set plus a physical key.
#pragma once

#include <functional>

namespace orvelle {

enum Modifier : unsigned {
  kControl = 1u << 0,
  kShift = 1u << 1,
  kAlt = 1u << 2,
  kSuper = 1u << 3,
};

// The key is named by its upper-case letter.
struct Shortcut {
  unsigned modifiers;
  char key;
  bool operator==(const Shortcut&) const = default;
};

// The only shortcut the program registers: it toggles the quick-search window.
inline constexpr Shortcut kQuickSearchShortcut{kControl | kShift, 'K'};

enum class KeyState { Pressed, Released };

using ShortcutHandler = std::function<void(const Shortcut&, KeyState)>;

// Delivers every press and every release of its registered shortcuts to the handler it was
// made with.
class GlobalShortcut {
 public:
  virtual ~GlobalShortcut() = default;
  // Throws std::runtime_error when the shortcut cannot be had (e.g. another program holds it).
  virtual void register_shortcut(const Shortcut& shortcut) = 0;
  virtual void unregister_shortcut(const Shortcut& shortcut) = 0;
  virtual bool is_registered(const Shortcut& shortcut) const = 0;
};

}  // namespace orvelle
