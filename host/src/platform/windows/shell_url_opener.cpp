/*
 * Opens URLs and shows files through the Windows shell, checking each input before the shell sees
 * it. open_url parses the URL and accepts it only if it matches a pattern in the desktop
 * capability's open_url_scope, then converts it to UTF-16 and passes it to ShellExecuteExW with
 * the open verb. reveal_file accepts only a drive or UNC path to something that exists, and runs
 * Explorer with /select on it. Both report failure with std::runtime_error.
 */
#include "platform/windows/shell_url_opener.h"

#include <windows.h>
#include <shellapi.h>

#include <stdexcept>

#include "core/permission_manifest.h"
#include "core/url_scope.h"
#include "platform/windows/wide_text.h"

namespace orvelle::win {
namespace {

void shell_execute(const wchar_t* file, const wchar_t* parameters, const std::string& what) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  // No error dialogs of the shell's own: the failure goes back to the page.
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.lpVerb = L"open";
  info.lpFile = file;
  info.lpParameters = parameters;
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info))
    throw std::runtime_error("Could not open " + what + ": " + error_text(GetLastError()));
}

bool in_open_scope(const std::string& url) {
  const ParsedUrl parsed = parse_url(url);
  // One matching pattern is enough; an empty scope refuses everything.
  for (const UrlPattern& pattern : desktop_capability().open_url_scope)
    if (url_matches(parsed, pattern)) return true;
  return false;
}

}  // namespace

void ShellUrlOpener::open_url(const std::string& url) {
  // The check comes before conversion and execution, so a refused URL never reaches the shell.
  if (!in_open_scope(url))
    throw std::runtime_error("Not allowed: \"" + url + "\" is outside the URL opener scope");
  const std::wstring wide = utf16_or_throw(url, "The address");
  shell_execute(wide.c_str(), nullptr, url);
}

void ShellUrlOpener::reveal_file(const std::string& path) {
  const std::wstring wide = utf16_or_throw(path, "The path");
  // Absolute means a drive ("C:\…") or a share ("\\server\…"), never relative to the program.
  const bool drive = wide.size() >= 3 && iswalpha(wide[0]) && wide[1] == L':' &&
                     (wide[2] == L'\\' || wide[2] == L'/');
  // rfind starting at 0 is a prefix test: true only when the text begins with two backslashes.
  const bool share = wide.rfind(L"\\\\", 0) == 0;
  if (!drive && !share)
    throw std::runtime_error("Cannot show \"" + path + "\": the path must be absolute");
  // Only existence is checked, so a directory passes as well as a file.
  if (GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES)
    throw std::runtime_error("Cannot show \"" + path + "\": there is no such file");
  // The quotes keep paths with spaces whole; Explorer opens the containing folder with this item
  // selected.
  const std::wstring parameters = L"/select,\"" + wide + L"\"";
  shell_execute(L"explorer.exe", parameters.c_str(), path);
}

}  // namespace orvelle::win
