#include "platform/windows/single_instance.h"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "core/app_identity.h"
#include "platform/windows/wide_text.h"

namespace orvelle::win {
namespace {

constexpr wchar_t kWindowClass[] = L"OrvelleDesktopInstance";

// The running and the waiting start use the same class name, so FindWindowExW can look the window
// up; a class that is already registered is accepted.
void register_window_class(WNDPROC proc) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = proc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    throw std::runtime_error("Could not set up the single-instance window: " +
                             error_text(GetLastError()));
}

// Hands the links over; false when the window did not take them.
bool send_links(HWND window, const std::vector<std::string>& links) {
  const std::string text = nlohmann::json(links).dump();
  COPYDATASTRUCT data{};
  data.dwData = kLinksMessageTag;
  data.cbData = static_cast<DWORD>(text.size());
  data.lpData = const_cast<char*>(text.data());
  DWORD process = 0;
  // Finds the process that owns the window, which is the process given foreground rights.
  GetWindowThreadProcessId(window, &process);
  // The running instance brings its main window forward; let it take the foreground.
  AllowSetForegroundWindow(process);
  // Success needs both a completed send (not timed out, target not hung) and a TRUE answer;
  // window_proc answers FALSE to anything it refuses.
  DWORD_PTR accepted = FALSE;
  return SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                             SMTO_ABORTIFHUNG, 5000, &accepted) != 0 &&
         accepted == TRUE;
}

}  // namespace

std::wstring default_instance_name() {
  // Appends ".instance" to the application identifier and converts the result to UTF-16.
  return *to_utf16(std::string(identity::kIdentifier) + ".instance");
}

std::unique_ptr<SingleInstance> SingleInstance::claim(const std::wstring& name,
                                                      const std::vector<std::string>& links,
                                                      LinksHandler on_links,
                                                      std::chrono::milliseconds wait) {
  const std::wstring mutex_name = L"Local\\" + name;
  // Asks for initial ownership; if the name already exists, a handle is still returned without
  // ownership, and GetLastError reports ERROR_ALREADY_EXISTS.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, mutex_name.c_str());
  if (!mutex)
    throw std::runtime_error("Could not check for a running Orvelle: " + error_text(GetLastError()));
  // This must be read right after CreateMutexW, before another call can overwrite the last error.
  if (GetLastError() != ERROR_ALREADY_EXISTS)
    return std::unique_ptr<SingleInstance>(new SingleInstance(mutex, name, std::move(on_links)));

  // Another start holds the name. Hand the links to its window once it has one; should it end
  // meanwhile, the mutex comes free and this start becomes the running instance.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (true) {
    // A zero timeout only polls. WAIT_ABANDONED means the holder exited without releasing the
    // mutex; in both cases this start now owns it.
    const DWORD state = WaitForSingleObject(mutex, 0);
    if (state == WAIT_OBJECT_0 || state == WAIT_ABANDONED)
      return std::unique_ptr<SingleInstance>(new SingleInstance(mutex, name, std::move(on_links)));
    // The window is matched by class and by title, which the constructor sets to name, so
    // different names do not collide.
    if (HWND window = FindWindowExW(HWND_MESSAGE, nullptr, kWindowClass, name.c_str())) {
      if (send_links(window, links)) {
        // The links were delivered, so this start gives up its handle and returns nullptr, and the
        // caller exits.
        CloseHandle(mutex);
        return nullptr;
      }
    }
    // The deadline is checked after an attempt, so even a zero wait tries once; the default 10 s
    // with 50 ms sleeps gives about 200 tries.
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // This start never owned the mutex, so it only closes the handle before throwing.
  CloseHandle(mutex);
  throw std::runtime_error("Orvelle is already running but did not answer within " +
                           std::to_string(wait.count()) + " ms");
}

SingleInstance::SingleInstance(HANDLE mutex, const std::wstring& name, LinksHandler on_links)
    : mutex_(mutex), on_links_(std::move(on_links)) {
  // The window procedure comes from the class, so the class must exist before CreateWindowExW.
  register_window_class(&SingleInstance::window_proc);
  window_ = CreateWindowExW(0, kWindowClass, name.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), this);
  // The mutex is released and closed here because a constructor that throws never reaches the
  // destructor.
  if (!window_) {
    const DWORD code = GetLastError();
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
    throw std::runtime_error("Could not set up the single-instance window: " + error_text(code));
  }
}

SingleInstance::~SingleInstance() {
  // The window goes first so a later start can no longer find it; then the mutex is freed for that
  // start to take.
  DestroyWindow(window_);
  ReleaseMutex(mutex_);
  CloseHandle(mutex_);
}

LRESULT CALLBACK SingleInstance::window_proc(HWND window, UINT message, WPARAM wparam,
                                             LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<SingleInstance*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_COPYDATA && self) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    // WM_COPYDATA with any other tag is refused, not passed on to DefWindowProcW.
    if (data->dwData != kLinksMessageTag) return FALSE;
    // Anything of this session may send this message: take only a JSON array of strings.
    const auto text = std::string_view(static_cast<const char*>(data->lpData), data->cbData);
    // The third argument false turns off exceptions: malformed text yields a discarded value,
    // which is not an array and is refused below.
    const auto value = nlohmann::json::parse(text, nullptr, false);
    if (!value.is_array()) return FALSE;
    std::vector<std::string> links;
    for (const auto& item : value) {
      // One non-string item rejects the whole message, so links are never delivered in part.
      if (!item.is_string()) return FALSE;
      links.push_back(item.get<std::string>());
    }
    // The handler runs while the sender waits in SendMessageTimeoutW, so a slow handler counts
    // against the sender's 5 s timeout.
    if (self->on_links_) self->on_links_(std::move(links));
    return TRUE;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace orvelle::win
