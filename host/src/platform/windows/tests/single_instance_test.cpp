// Single instance with two real processes in one Wine prefix: this test program is the running
// instance, and starts itself again with `--hand-over NAME LINK…` as the second start.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/windows/single_instance.h"
#include "platform/windows/wide_text.h"

namespace orvelle::win {
namespace {

std::wstring unique_name(const wchar_t* what) {
  return std::wstring(L"com.orvelle.desktop.test.") + what + L"." +
         std::to_wstring(GetCurrentProcessId());
}

std::wstring quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// Starts this program as a second start; answers its exit status, pumping this thread's
// messages meanwhile so the running instance can take the links.
DWORD run_second_start(const std::wstring& name, const std::vector<std::wstring>& links) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = quoted(self) + L" --hand-over " + quoted(name);
  for (const auto& link : links) command += L" " + quoted(link);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    ADD_FAILURE() << "CreateProcessW: " << error_text(GetLastError());
    return 99;
  }
  const DWORD deadline = GetTickCount() + 60000;
  while (true) {
    const DWORD left = deadline - GetTickCount();
    const DWORD woken = MsgWaitForMultipleObjects(1, &process.hProcess, FALSE,
                                                  left > 60000 ? 0 : left, QS_ALLINPUT);
    if (woken == WAIT_OBJECT_0) break;
    if (woken == WAIT_TIMEOUT) {
      ADD_FAILURE() << "the second start did not end";
      TerminateProcess(process.hProcess, 98);
      break;
    }
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  DWORD status = 97;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return status;
}

TEST(SingleInstance, SecondStartHandsItsLinksToTheFirstAndExitsZero) {
  const std::wstring name = unique_name(L"handover");
  std::vector<std::vector<std::string>> received;
  auto first = SingleInstance::claim(name, {}, [&](std::vector<std::string> links) {
    received.push_back(std::move(links));
  });
  ASSERT_NE(first, nullptr);

  EXPECT_EQ(run_second_start(name, {L"orvelle://join-org/abc#key", L"orvelle://vault/items?q=\u00e9"}),
            0u);
  EXPECT_EQ(run_second_start(name, {}), 0u);  // a plain second start only hands over
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0], (std::vector<std::string>{"orvelle://join-org/abc#key",
                                                   "orvelle://vault/items?q=\xC3\xA9"}));
  EXPECT_TRUE(received[1].empty());
}

TEST(SingleInstance, AStartAfterTheFirstEndedRunsOnItsOwn) {
  const std::wstring name = unique_name(L"after");
  {
    auto first = SingleInstance::claim(name, {}, nullptr);
    ASSERT_NE(first, nullptr);
  }
  // The second start finds nobody to hand to, becomes the running instance (exit status 3 in
  // the helper below) instead of waiting or failing.
  EXPECT_EQ(run_second_start(name, {L"orvelle://settings"}), 3u);
  auto again = SingleInstance::claim(name, {}, nullptr);
  EXPECT_NE(again, nullptr);
}

TEST(SingleInstance, MessagesThatAreNotLinksAreRefused) {
  const std::wstring name = unique_name(L"refuse");
  int calls = 0;
  auto first = SingleInstance::claim(name, {}, [&](std::vector<std::string>) { ++calls; });
  ASSERT_NE(first, nullptr);
  struct Case {
    ULONG_PTR tag;
    std::string text;
  };
  for (const Case& c : {Case{1, "[\"orvelle://x\"]"}, Case{kLinksMessageTag, "not json"},
                        Case{kLinksMessageTag, "{\"a\":1}"}, Case{kLinksMessageTag, "[1]"}}) {
    std::string text = c.text;
    COPYDATASTRUCT data{c.tag, static_cast<DWORD>(text.size()), text.data()};
    EXPECT_EQ(SendMessageW(first->window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), FALSE)
        << c.text;
  }
  EXPECT_EQ(calls, 0);
}

// The second start: 0 after handing over, 3 when it became the running instance, 1 on failure.
int hand_over(int argc, wchar_t** argv) {
  std::vector<std::string> links;
  for (int i = 3; i < argc; ++i) links.push_back(*to_utf8(argv[i]));
  try {
    auto instance = SingleInstance::claim(argv[2], links, nullptr, std::chrono::seconds(20));
    return instance ? 3 : 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

}  // namespace
}  // namespace orvelle::win

int main(int argc, char** argv) {
  int wide_count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &wide_count);
  if (wide_count >= 3 && std::wstring(wide[1]) == L"--hand-over")
    return orvelle::win::hand_over(wide_count, wide);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
