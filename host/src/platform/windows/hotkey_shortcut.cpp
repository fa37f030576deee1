/*
 * Turns Shortcut values into system-wide hot keys owned by a hidden message-only window, and
 * passes each WM_HOTKEY back to the handler as a press. The constructor registers the window
 * class, accepting one that already exists, and creates the window with `this` as its create
 * parameter. window_proc stores that pointer at WM_NCCREATE and reads it later to reach keys_ and
 * handler_. register_shortcut takes a fresh id from next_id_ for each new shortcut, and keys_ maps
 * ids back to shortcuts for dispatch and unregistering. The destructor releases every id still in
 * keys_ before it destroys the window.
 */
#include "platform/windows/hotkey_shortcut.h"

#include <algorithm>
#include <stdexcept>

#include "platform/windows/wide_text.h"

namespace orvelle::win {
namespace {

constexpr wchar_t kWindowClass[] = L"OrvelleDesktopHotKeys";

// Always adds MOD_NOREPEAT; e.g. kControl|kShift gives MOD_NOREPEAT|MOD_CONTROL|MOD_SHIFT.
UINT windows_modifiers(unsigned modifiers) {
  UINT result = MOD_NOREPEAT;
  if (modifiers & kControl) result |= MOD_CONTROL;
  if (modifiers & kShift) result |= MOD_SHIFT;
  if (modifiers & kAlt) result |= MOD_ALT;
  if (modifiers & kSuper) result |= MOD_WIN;
  return result;
}

UINT virtual_key(char key) {
  // Letters and digits are their own virtual-key codes; other keys are not used by the program.
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return static_cast<UINT>(key);
  // Lowercase letters land here too, so callers must pass 'K', not 'k'.
  throw std::runtime_error(std::string("Unsupported shortcut key '") + key + "'");
}

}  // namespace

// Modifiers come in a fixed order whatever bits are set, then the key; e.g. kControl|kShift with
// 'K' gives "Ctrl+Shift+K", and no modifiers gives the key alone.
std::string describe(const Shortcut& shortcut) {
  std::string text;
  if (shortcut.modifiers & kControl) text += "Ctrl+";
  if (shortcut.modifiers & kShift) text += "Shift+";
  if (shortcut.modifiers & kAlt) text += "Alt+";
  if (shortcut.modifiers & kSuper) text += "Win+";
  return text + shortcut.key;
}

HotkeyShortcut::HotkeyShortcut(ShortcutHandler handler) : handler_(std::move(handler)) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = &HotkeyShortcut::window_proc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kWindowClass;
  // A second HotkeyShortcut in the same process finds the class already registered; that error is
  // accepted so both can share the class.
  if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    throw std::runtime_error("Could not set up the shortcut window: " + error_text(GetLastError()));
  // HWND_MESSAGE makes a message-only window that is never shown but still receives WM_HOTKEY;
  // `this` travels in lpCreateParams to window_proc.
  window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), this);
  if (!window_)
    throw std::runtime_error("Could not set up the shortcut window: " + error_text(GetLastError()));
}

HotkeyShortcut::~HotkeyShortcut() {
  // Each registration is tied to window_, so the ids still held are released before the window is
  // destroyed.
  for (const HotKey& key : keys_) UnregisterHotKey(window_, key.id);
  DestroyWindow(window_);
}

void HotkeyShortcut::register_shortcut(const Shortcut& shortcut) {
  // A shortcut this object already holds is a no-op, so no second id is spent on it.
  if (is_registered(shortcut)) return;
  // The id is used up even if registration fails; ids only count upward, so a late WM_HOTKEY
  // cannot match a newer key.
  const int id = next_id_++;
  // virtual_key may throw before RegisterHotKey is called, and keys_ is left unchanged then.
  if (!RegisterHotKey(window_, id, windows_modifiers(shortcut.modifiers), virtual_key(shortcut.key))) {
    const DWORD code = GetLastError();
    // A combination held by another registration gets its own message, which the tests expect word
    // for word.
    if (code == ERROR_HOTKEY_ALREADY_REGISTERED)
      throw std::runtime_error(describe(shortcut) + " is already registered by another program");
    throw std::runtime_error("Could not register " + describe(shortcut) + ": " + error_text(code));
  }
  // Recorded only after success, so keys_ holds exactly the ids registered on window_.
  keys_.push_back({shortcut, id});
}

void HotkeyShortcut::unregister_shortcut(const Shortcut& shortcut) {
  auto it = std::find_if(keys_.begin(), keys_.end(),
                         [&](const HotKey& key) { return key.shortcut == shortcut; });
  // A shortcut that is not registered here is ignored.
  if (it == keys_.end()) return;
  UnregisterHotKey(window_, it->id);
  keys_.erase(it);
}

bool HotkeyShortcut::is_registered(const Shortcut& shortcut) const {
  return std::any_of(keys_.begin(), keys_.end(),
                     [&](const HotKey& key) { return key.shortcut == shortcut; });
}

LRESULT CALLBACK HotkeyShortcut::window_proc(HWND window, UINT message, WPARAM wparam,
                                             LPARAM lparam) {
  // WM_NCCREATE comes before the other creation messages; storing the pointer here makes self
  // available from then on, and earlier messages see null and go to DefWindowProcW.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<HotkeyShortcut*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_HOTKEY && self) {
    const int id = static_cast<int>(wparam);
    for (const HotKey& key : self->keys_)
      if (key.id == id) {
        const Shortcut shortcut = key.shortcut;  // the handler may unregister it
        self->handler_(shortcut, KeyState::Pressed);
        // The loop stops right after the handler, because the handler may have erased from keys_
        // and invalidated the iteration.
        break;
      }
    // WM_HOTKEY is answered with 0 even when no id matches.
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace orvelle::win
