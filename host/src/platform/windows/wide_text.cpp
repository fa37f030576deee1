/*
 * Converts between UTF-8 and UTF-16 with the Windows conversion calls and turns error codes into
 * readable text. Each conversion asks once for the output size with a null buffer, then converts
 * into a buffer of that size. Either direction answers nullopt on invalid input instead of
 * substituting characters. utf16_or_throw and error_text build on those two conversions.
 */
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <stdexcept>

namespace orvelle::win {

std::optional<std::wstring> to_utf16(std::string_view utf8) {
  // Handled first because a zero-length conversion returns 0, which the check below would read as
  // failure.
  if (utf8.empty()) return std::wstring();
  const int size = static_cast<int>(utf8.size());
  // MB_ERR_INVALID_CHARS makes a bad byte sequence fail with 0 instead of turning into replacement
  // characters.
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (units <= 0) return std::nullopt;
  std::wstring out(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, out.data(), units);
  return out;
}

std::optional<std::string> to_utf8(std::wstring_view utf16) {
  if (utf16.empty()) return std::string();
  const int size = static_cast<int>(utf16.size());
  const int bytes =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::nullopt;
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), size, out.data(), bytes, nullptr,
                      nullptr);
  return out;
}

std::wstring utf16_or_throw(std::string_view utf8, std::string_view what) {
  auto wide = to_utf16(utf8);
  if (!wide) throw std::runtime_error(std::string(what) + " is not valid UTF-8 text");
  return std::move(*wide);
}

std::string error_text(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  // A message that will not convert leaves the text empty, so the generic wording below is used.
  if (length > 0 && buffer) text = to_utf8(std::wstring_view(buffer, length)).value_or("");
  if (buffer) LocalFree(buffer);
  // System messages end in a line break: "Element not found.\r\n" becomes "Element not found."
  // before " (1168)" is added.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  if (text.empty()) text = "Windows error";
  return text + " (" + std::to_string(code) + ")";
}

}  // namespace orvelle::win
