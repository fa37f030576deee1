// One running program per Windows session: the first start holds a named mutex and a hidden
// message window; a later start finds that window, hands it its `orvelle:` links (WM_COPYDATA,
// a JSON array of strings) and ends with exit status 0.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvelle::win {

using LinksHandler = std::function<void(std::vector<std::string> links)>;

// The program's instance name: per Windows session (Local\ namespace) and per application.
std::wstring default_instance_name();

class SingleInstance {
 public:
  // Becomes the running instance, or hands `links` to the one already running and answers
  // nullptr (the caller then exits 0). `on_links` receives the links of later starts on this
  // thread, from its message loop. Throws std::runtime_error when the running instance does not
  // take the links within `wait` (it is hung, or still starting up).
  static std::unique_ptr<SingleInstance> claim(const std::wstring& name,
                                               const std::vector<std::string>& links,
                                               LinksHandler on_links,
                                               std::chrono::milliseconds wait =
                                                   std::chrono::seconds(10));
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  HWND window() const { return window_; }

 private:
  SingleInstance(HANDLE mutex, const std::wstring& name, LinksHandler on_links);
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  HANDLE mutex_;
  HWND window_ = nullptr;
  LinksHandler on_links_;
};

// The tag of the WM_COPYDATA message that carries links ("ORVL").
inline constexpr ULONG_PTR kLinksMessageTag = 0x4F52564C;

}  // namespace orvelle::win
