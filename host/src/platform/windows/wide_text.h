// UTF-8 (the host's text) to and from UTF-16 (the Windows API's), and Windows error texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvelle::win {

// Both refuse what is not valid text (a lone surrogate, a byte sequence that is not UTF-8): nullopt.
std::optional<std::wstring> to_utf16(std::string_view utf8);
std::optional<std::string> to_utf8(std::wstring_view utf16);

// The same, throwing std::runtime_error naming `what` on invalid text.
std::wstring utf16_or_throw(std::string_view utf8, std::string_view what);

// The system's message for an error code (GetLastError), with the code: "Element not found. (1168)".
std::string error_text(unsigned long code);

}  // namespace orvelle::win
