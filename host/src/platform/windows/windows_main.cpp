// orvelle.exe as far as this build goes: `--register-scheme` registers the orvelle: scheme for
// the current user; a normal start runs the start sequence up to the windows (a second start
// hands its links to the first and ends with 0). The windows and web views need the WebView2
// backend (docs/windows.md); until it exists the first start then ends with the start failure.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/windows/scheme_registration.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/windows_host.h"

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

// The window backend's directory; empty until the WebView2 backend exists.
class NoWindows final : public orvelle::WindowDirectory {
 public:
  orvelle::WindowHandle* find(std::string_view) override { return nullptr; }
  std::vector<std::string> labels() const override { return {}; }
};

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const bool register_only = argc == 2 && std::wstring(argv[1]) == L"--register-scheme";
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i)
    arguments.push_back(orvelle::win::to_utf8(argv[i]).value_or(std::string()));
  LocalFree(argv);
  try {
    if (register_only) {
      const std::wstring program = program_path();
      orvelle::win::register_scheme(program);
      std::printf("Registered the orvelle: scheme for %s\n",
                  orvelle::win::to_utf8(program).value_or("this program").c_str());
      return 0;
    }
    NoWindows windows;
    orvelle::win::WindowsHostServices services(windows, std::cerr);
    if (!services.start(arguments)) return 0;
    std::fprintf(stderr,
                 "%s: this build has no window backend (WebView2) yet\n",
                 kStartFailure);
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", kStartFailure, e.what());
    return 1;
  }
}
