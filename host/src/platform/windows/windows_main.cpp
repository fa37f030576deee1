// orvelle.exe as far as this build goes: `--register-scheme` registers the orvelle: scheme for
// the current user. The windows and web views need the WebView2 backend (docs/windows.md); until
// it exists a normal start ends with the program's start-failure line.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "platform/windows/scheme_registration.h"
#include "platform/windows/wide_text.h"

namespace {

constexpr char kStartFailure[] = "error while running Orvelle desktop";

std::wstring program_path() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const bool register_only = argc == 2 && std::wstring(argv[1]) == L"--register-scheme";
  LocalFree(argv);
  try {
    if (register_only) {
      const std::wstring program = program_path();
      orvelle::win::register_scheme(program);
      std::printf("Registered the orvelle: scheme for %s\n",
                  orvelle::win::to_utf8(program).value_or("this program").c_str());
      return 0;
    }
    std::fprintf(stderr,
                 "%s: this build has no window backend (WebView2); only --register-scheme works\n",
                 kStartFailure);
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", kStartFailure, e.what());
    return 1;
  }
}
