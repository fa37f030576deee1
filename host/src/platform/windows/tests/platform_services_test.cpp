// The Windows platform services against Wine's user32 and shell32 on the test's own Xvfb: the
// clipboard, the URL opener, the Ctrl+Shift+K hot key with the core's toggle rule, and the
// registration of the orvelle: scheme by orvelle.exe.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/fake_windows.h"
#include "core/window_rules.h"
#include "core/window_table.h"
#include "platform/windows/hotkey_shortcut.h"
#include "platform/windows/scheme_registration.h"
#include "platform/windows/shell_url_opener.h"
#include "platform/windows/win_clipboard.h"
#include "platform/windows/wide_text.h"

namespace orvelle::win {
namespace {

// Full path of this test executable; the buffer holds MAX_PATH wide characters.
std::wstring program_path() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

// Everything before the last backslash; e.g. C:\build\tests\t.exe gives C:\build\tests.
std::wstring folder_of(const std::wstring& path) { return path.substr(0, path.rfind(L'\\')); }

// Pumps this thread's messages until `done` holds or the time is up.
template <typename Done>
bool pump_until(Done done, DWORD milliseconds = 10000) {
  // The unsigned DWORD subtraction below stays correct across GetTickCount's 32-bit wraparound.
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > milliseconds) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// --- clipboard ----------------------------------------------------------------------------------

std::wstring clipboard_unicode_text() {
  EXPECT_TRUE(OpenClipboard(nullptr));
  std::wstring text;
  if (HANDLE memory = GetClipboardData(CF_UNICODETEXT)) {
    // CF_UNICODETEXT data is null-terminated, so assigning the pointer copies up to the
    // terminator.
    text = static_cast<const wchar_t*>(GlobalLock(memory));
    GlobalUnlock(memory);
  }
  CloseClipboard();
  return text;
}

// Reads a registered format's data as a DWORD; an absent format, or data shorter than four bytes,
// gives nullopt.
std::optional<DWORD> clipboard_dword(const wchar_t* format_name) {
  const UINT format = RegisterClipboardFormatW(format_name);
  if (!IsClipboardFormatAvailable(format)) return std::nullopt;
  EXPECT_TRUE(OpenClipboard(nullptr));
  std::optional<DWORD> value;
  if (HANDLE memory = GetClipboardData(format)) {
    if (GlobalSize(memory) >= sizeof(DWORD)) value = *static_cast<const DWORD*>(GlobalLock(memory));
    GlobalUnlock(memory);
  }
  CloseClipboard();
  return value;
}

// read_text answers through a callback; this helper relies on the answer arriving before read_text
// returns, which the empty-clipboard test checks with answered.
std::optional<std::string> read_back(WinClipboard& clipboard) {
  std::optional<std::string> text;
  clipboard.read_text([&](std::optional<std::string> value) { text = std::move(value); });
  return text;
}

TEST(Clipboard, SecretsAreKeptOutOfHistoryAndCloudSync) {
  WinClipboard clipboard;
  // UTF-8 input with ä and a four-byte emoji; the clipboard must hold the UTF-16 form.
  clipboard.write_secret("p\xC3\xA4sswort \xF0\x9F\x94\x91");
  EXPECT_TRUE(clipboard_unicode_text() == L"p\u00e4sswort \U0001F511");
  EXPECT_EQ(read_back(clipboard), "p\xC3\xA4sswort \xF0\x9F\x94\x91");
  // The secret path adds the exclusion format and sets both the history and the cloud formats to
  // 0.
  EXPECT_TRUE(IsClipboardFormatAvailable(RegisterClipboardFormatW(kExcludeFromMonitoringFormat)));
  EXPECT_EQ(clipboard_dword(kClipboardHistoryFormat), 0u);
  EXPECT_EQ(clipboard_dword(kCloudClipboardFormat), 0u);

  // Plain text (a user name, a share link) replaces it without those marks.
  clipboard.write_text("alice@example.com");
  EXPECT_EQ(read_back(clipboard), "alice@example.com");
  // write_text replaces the whole clipboard, so the secret's marks are gone.
  EXPECT_FALSE(IsClipboardFormatAvailable(RegisterClipboardFormatW(kExcludeFromMonitoringFormat)));
  EXPECT_EQ(clipboard_dword(kClipboardHistoryFormat), std::nullopt);
}

TEST(Clipboard, TextThatIsNotUtf8IsRefusedAndNothingChanges) {
  WinClipboard clipboard;
  clipboard.write_text("before");
  // 0xFF 0xFE is not valid UTF-8; the write throws and the previous text remains.
  EXPECT_THROW(clipboard.write_secret("\xFF\xFE"), std::runtime_error);
  EXPECT_EQ(read_back(clipboard), "before");
}

TEST(Clipboard, AnEmptyClipboardHasNoText) {
  // Emptied directly first so no earlier test's text remains.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  WinClipboard clipboard;
  bool answered = false;
  clipboard.read_text([&](std::optional<std::string> text) {
    answered = true;
    EXPECT_EQ(text, std::nullopt);
  });
  EXPECT_TRUE(answered);
}

// --- URL opener -----------------------------------------------------------------------------------

// Points the https handler of the test prefix at this program in --record mode for one test.
class RecordingHttpsHandler {
 public:
  // The command runs this test program with --record, the output file and the URL; main sends that
  // to record_url.
  explicit RecordingHttpsHandler(const std::wstring& record_file) {
    const std::wstring command =
        L"\"" + program_path() + L"\" --record \"" + record_file + L"\" \"%1\"";
    // The previous command is kept for the destructor to restore; if there was none, nothing is
    // restored.
    keep_ = read(kCommandKey);
    EXPECT_EQ(RegSetKeyValueW(HKEY_CLASSES_ROOT, kCommandKey, nullptr, REG_SZ, command.c_str(),
                              static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  ~RecordingHttpsHandler() {
    if (keep_)
      RegSetKeyValueW(HKEY_CLASSES_ROOT, kCommandKey, nullptr, REG_SZ, keep_->c_str(),
                      static_cast<DWORD>((keep_->size() + 1) * sizeof(wchar_t)));
  }

 private:
  static constexpr wchar_t kCommandKey[] = L"https\\shell\\open\\command";
  // RegGetValueW takes the size in bytes; a value longer than the buffer fails and counts as
  // absent.
  static std::optional<std::wstring> read(const wchar_t* key) {
    wchar_t value[2048];
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CLASSES_ROOT, key, nullptr, RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS)
      return std::nullopt;
    return std::wstring(value);
  }
  std::optional<std::wstring> keep_;
};

TEST(UrlOpener, OpensAllowedUrlsWithTheirRegisteredHandler) {
  // The handler writes into the test's own folder; an old file is deleted first so a stale URL
  // cannot pass.
  const std::wstring record = folder_of(program_path()) + L"\\opened-url.txt";
  DeleteFileW(record.c_str());
  RecordingHttpsHandler handler(record);
  ShellUrlOpener opener;
  opener.open_url("https://example.com/vault/billing?plan=family#top");
  std::string opened;
  // The shell starts the handler as a separate process, so the file is polled until it holds a
  // line, for up to 30 s.
  ASSERT_TRUE(pump_until([&] {
    std::ifstream in{std::filesystem::path(record)};
    std::getline(in, opened);
    return !opened.empty();
  }, 30000)) << "the https handler was not started";
  // Query and fragment come through the shell and the command-line quoting unchanged.
  EXPECT_EQ(opened, "https://example.com/vault/billing?plan=family#top");
  DeleteFileW(record.c_str());
}

TEST(UrlOpener, RefusesWhatTheShellWouldRunOrOpenAsAFile) {
  ShellUrlOpener opener;
  // Paths, file:, javascript:, ftp:, the program's own scheme, the empty string and a UNC path
  // must all be refused by the scope check.
  for (const char* url : {"C:\\windows\\notepad.exe", "file:///C:/windows/notepad.exe",
                          "notepad.exe", "javascript:alert(1)", "ftp://example.com/x",
                          "orvelle://settings", "", "\\\\server\\share\\run.exe"}) {
    try {
      opener.open_url(url);
      ADD_FAILURE() << "opened " << url;
    } catch (const std::runtime_error& e) {
      // Checking the message shows that the refusal came from the scope check and not from a
      // failed shell call.
      EXPECT_NE(std::string(e.what()).find("outside the URL opener scope"), std::string::npos)
          << e.what();
    }
  }
}

TEST(UrlOpener, RevealNeedsAnAbsolutePathToAFileThatExists) {
  ShellUrlOpener opener;
  // The relative path fails the absolute-path check; the missing file fails the existence check.
  EXPECT_THROW(opener.reveal_file("relative\\file.txt"), std::runtime_error);
  EXPECT_THROW(opener.reveal_file("C:\\no\\such\\file.txt"), std::runtime_error);
}

// --- global shortcut ------------------------------------------------------------------------------

void press_ctrl_shift_k() {
  // Presses go Ctrl, Shift, K and releases in reverse: index 5-i mirrors i, so entries 3 to 5
  // release K, Shift, Ctrl.
  INPUT keys[6]{};
  const WORD sequence[3] = {VK_CONTROL, VK_SHIFT, 'K'};
  for (int i = 0; i < 3; ++i) {
    keys[i].type = INPUT_KEYBOARD;
    keys[i].ki.wVk = sequence[i];
    keys[5 - i].type = INPUT_KEYBOARD;
    keys[5 - i].ki.wVk = sequence[i];
    keys[5 - i].ki.dwFlags = KEYEVENTF_KEYUP;
  }
  // SendInput returns the number of events it inserted; fewer than six means input was blocked.
  ASSERT_EQ(SendInput(6, keys, sizeof(INPUT)), 6u);
}

TEST(HotKey, CtrlShiftKTogglesTheQuickSearchWindowByTheCoreRule) {
  orvelle::testing::FakeWindows windows;
  // A fake window table holding the quick-search window, driven by the core's handle_shortcut.
  auto& quick = windows.add(std::string(kQuickSearchWindow));
  int presses = 0;
  HotkeyShortcut shortcut([&](const Shortcut& s, KeyState state) {
    ++presses;
    handle_shortcut(windows, s, state);
  });
  shortcut.register_shortcut(kQuickSearchShortcut);
  EXPECT_TRUE(shortcut.is_registered(kQuickSearchShortcut));

  press_ctrl_shift_k();
  // Pumping delivers WM_HOTKEY: the first press shows and focuses the window, the second hides it.
  ASSERT_TRUE(pump_until([&] { return presses == 1; })) << "no WM_HOTKEY";
  EXPECT_TRUE(quick.visible && quick.focused);
  press_ctrl_shift_k();
  ASSERT_TRUE(pump_until([&] { return presses == 2; }));
  EXPECT_FALSE(quick.visible);

  shortcut.unregister_shortcut(kQuickSearchShortcut);
  EXPECT_FALSE(shortcut.is_registered(kQuickSearchShortcut));
}

TEST(HotKey, KeysHeldElsewhereAreReportedAndFreeAgainAfterwards) {
  // The two objects share one window class but have separate windows, so the system refuses the
  // second registration as it would for another program.
  HotkeyShortcut holder([](const Shortcut&, KeyState) {});
  holder.register_shortcut(kQuickSearchShortcut);
  HotkeyShortcut second([](const Shortcut&, KeyState) {});
  try {
    second.register_shortcut(kQuickSearchShortcut);
    ADD_FAILURE() << "registered twice";
  } catch (const std::runtime_error& e) {
    // This exact text comes from register_shortcut's ERROR_HOTKEY_ALREADY_REGISTERED branch.
    EXPECT_STREQ(e.what(), "Ctrl+Shift+K is already registered by another program");
  }
  // A failed registration leaves no record, so is_registered stays false.
  EXPECT_FALSE(second.is_registered(kQuickSearchShortcut));
  holder.unregister_shortcut(kQuickSearchShortcut);
  // Once the holder releases the combination, the second object can register it.
  EXPECT_NO_THROW(second.register_shortcut(kQuickSearchShortcut));
}

// --- scheme registration --------------------------------------------------------------------------

DWORD run(const std::wstring& program, const std::wstring& arguments) {
  // CreateProcessW may modify its command line, hence the writable buffer from data().
  std::wstring command = L"\"" + program + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process))
    return 99;
  // Waits up to 60 s; a process still running then reports STILL_ACTIVE as its code.
  WaitForSingleObject(process.hProcess, 60000);
  DWORD status = 98;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return status;
}

std::optional<std::wstring> user_value(const std::wstring& key, const wchar_t* name) {
  wchar_t value[2048];
  DWORD size = sizeof(value);
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  return std::wstring(value);
}

TEST(SchemeRegistration, RegisterSchemeWritesTheCurrentUsersKeys) {
  // orvelle.exe is expected one folder above the test executable's folder.
  const std::wstring program = folder_of(folder_of(program_path())) + L"\\orvelle.exe";
  // Deleted first so that only this run's writes are checked.
  RegDeleteTreeW(HKEY_CURRENT_USER, kSchemeKey);
  // Runs the real program in a separate process; exit status 0 means it wrote the keys.
  ASSERT_EQ(run(program, L"--register-scheme"), 0u);
  const std::wstring key = kSchemeKey;
  EXPECT_EQ(user_value(key, nullptr), L"URL:Orvelle link");
  EXPECT_EQ(user_value(key, L"URL Protocol"), L"");
  EXPECT_EQ(user_value(key + L"\\shell\\open\\command", nullptr),
            L"\"" + program + L"\" \"%1\"");
  EXPECT_EQ(user_value(key + L"\\DefaultIcon", nullptr), L"\"" + program + L"\",0");
  // Removed again so the scheme key is left absent after the test.
  RegDeleteTreeW(HKEY_CURRENT_USER, kSchemeKey);
  // Without the window backend a normal start ends with the start failure.
  EXPECT_EQ(run(program, L"orvelle://settings"), 1u);
}

int record_url(int argc, wchar_t** argv) {
  if (argc < 4) return 2;
  std::ofstream out{std::filesystem::path(argv[2])};
  // Text that cannot be converted is written as an empty line, which the test's poll does not
  // accept.
  out << to_utf8(argv[3]).value_or("") << "\n";
  return 0;
}

}  // namespace
}  // namespace orvelle::win

int main(int argc, char** argv) {
  int wide_count = 0;
  // The wide command line is parsed so --record mode gets UTF-16 arguments; the narrow argv still
  // goes to the test framework.
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &wide_count);
  // When the shell starts this program as the https handler, it records the URL and exits without
  // running any tests.
  if (wide_count >= 2 && std::wstring(wide[1]) == L"--record")
    return orvelle::win::record_url(wide_count, wide);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
