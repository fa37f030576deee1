/*
 * Writes the per-user registry values that make Windows hand `orvelle:` links to a given program,
 * each one a REG_SZ string under HKEY_CURRENT_USER.
 */
#include "platform/windows/scheme_registration.h"

#include <windows.h>

#include <stdexcept>

#include "platform/windows/wide_text.h"

namespace orvelle::win {
namespace {

void set_string(const std::wstring& subkey, const wchar_t* name, const std::wstring& value) {
  const LSTATUS status =
      RegSetKeyValueW(HKEY_CURRENT_USER, subkey.c_str(), name, REG_SZ, value.c_str(),
                      static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS)
    throw std::runtime_error("Could not register the orvelle: scheme (HKEY_CURRENT_USER\\" +
                             to_utf8(subkey).value_or("") + "): " + error_text(status));
}

}  // namespace

std::wstring scheme_open_command(const std::wstring& program) {
  // For C:\Apps\orvelle.exe this gives "C:\Apps\orvelle.exe" "%1"; the quotes keep paths with
  // spaces whole.
  return L"\"" + program + L"\" \"%1\"";
}

void register_scheme(const std::wstring& program) {
  const std::wstring root = kSchemeKey;
  set_string(root, nullptr, L"URL:Orvelle link");
  // An empty "URL Protocol" value marks the key as a URL scheme.
  set_string(root, L"URL Protocol", L"");
  // ",0" selects the first icon in the program file.
  set_string(root + L"\\DefaultIcon", nullptr, L"\"" + program + L"\",0");
  set_string(root + L"\\shell\\open\\command", nullptr, scheme_open_command(program));
}

}  // namespace orvelle::win
