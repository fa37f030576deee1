// Registers the `orvelle:` scheme for the current Windows user (no administrator rights), so a
// link opens this program: HKCU\Software\Classes\orvelle with "URL Protocol" and the command
// "<program>" "%1". Run by `orvelle.exe --register-scheme` (an installer would do the same).
#pragma once

#include <string>

namespace orvelle::win {

// The key under HKEY_CURRENT_USER.
inline constexpr wchar_t kSchemeKey[] = L"Software\\Classes\\orvelle";

// Writes the keys for `program` (the full path of orvelle.exe); throws std::runtime_error.
void register_scheme(const std::wstring& program);

// The command Windows runs for a link: the quoted program path and "%1".
std::wstring scheme_open_command(const std::wstring& program);

}  // namespace orvelle::win
