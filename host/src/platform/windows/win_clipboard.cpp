/*
 * Writes Unicode text to the Windows clipboard and reads it back, opening the clipboard through a
 * scoped guard that retries while another program holds it. A write converts the text first,
 * empties the clipboard, then stores each format with set_data. A secret also gets three
 * registered-format markers and has its local UTF-16 copy wiped. read_text copies the text out
 * while the clipboard is open and calls done only after it is closed again.
 */
#include "platform/windows/win_clipboard.h"

#include <windows.h>

#include <cstring>
#include <stdexcept>
#include <thread>

#include "platform/windows/wide_text.h"

namespace orvelle::win {
namespace {

// Another program may hold the clipboard for a moment: try for about a second.
class OpenedClipboard {
 public:
  OpenedClipboard() {
    // 50 attempts with 20 ms sleeps is about one second before giving up.
    for (int attempt = 0; attempt < 50; ++attempt) {
      if (OpenClipboard(nullptr)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("Could not use the clipboard: another program keeps it open (" +
                             error_text(GetLastError()) + ")");
  }
  // Every throw after a successful open still closes the clipboard through this destructor.
  ~OpenedClipboard() { CloseClipboard(); }
  OpenedClipboard(const OpenedClipboard&) = delete;
  OpenedClipboard& operator=(const OpenedClipboard&) = delete;
};

void set_data(UINT format, const void* bytes, std::size_t size) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!memory) throw std::runtime_error("Could not copy: " + error_text(GetLastError()));
  void* target = GlobalLock(memory);
  std::memcpy(target, bytes, size);
  GlobalUnlock(memory);
  // On success the clipboard owns the memory.
  if (!SetClipboardData(format, memory)) {
    // The code is saved before GlobalFree so the message names the clipboard failure.
    const DWORD code = GetLastError();
    GlobalFree(memory);
    throw std::runtime_error("Could not copy: " + error_text(code));
  }
}

}  // namespace

void WinClipboard::write_text(const std::string& text) { put(text, false); }

void WinClipboard::write_secret(const std::string& text) { put(text, true); }

void WinClipboard::put(const std::string& text, bool secret) {
  // Converting before opening means invalid UTF-8 throws without touching the clipboard's current
  // content.
  std::wstring wide = utf16_or_throw(text, "The text to copy");
  OpenedClipboard open;
  if (!EmptyClipboard()) throw std::runtime_error("Could not copy: " + error_text(GetLastError()));
  // The size includes the terminating null: "ab" takes 3 units, 6 bytes.
  set_data(CF_UNICODETEXT, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  if (secret) {
    // The clipboard already holds its own copy; this wipes the local buffer before the string
    // frees it.
    SecureZeroMemory(wide.data(), wide.size() * sizeof(wchar_t));
    const DWORD no = 0;
    // Each marker is a DWORD 0 stored under its registered name, read as "no".
    set_data(RegisterClipboardFormatW(kExcludeFromMonitoringFormat), &no, sizeof(no));
    set_data(RegisterClipboardFormatW(kClipboardHistoryFormat), &no, sizeof(no));
    set_data(RegisterClipboardFormatW(kCloudClipboardFormat), &no, sizeof(no));
  }
}

void WinClipboard::read_text(std::function<void(std::optional<std::string>)> done) {
  std::optional<std::string> text;
  {
    OpenedClipboard open;
    if (HANDLE memory = GetClipboardData(CF_UNICODETEXT)) {
      const auto* units = static_cast<const wchar_t*>(GlobalLock(memory));
      if (units) {
        // Bounding the length by the block size keeps a missing terminator from reading past the
        // block.
        const std::size_t capacity = GlobalSize(memory) / sizeof(wchar_t);
        text = to_utf8(std::wstring_view(units, wcsnlen(units, capacity)));
        GlobalUnlock(memory);
        if (!text) throw std::runtime_error("The clipboard holds text that is not valid UTF-16");
      }
    }
  }
  // Called after the block so the clipboard is already closed while the callback runs.
  done(std::move(text));
}

}  // namespace orvelle::win
