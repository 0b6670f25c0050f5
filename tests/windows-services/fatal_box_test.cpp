// pelikent.exe's fatal start-up under Wine: the text reaches a user without
// a console as a message box titled "Pelikent" (read back off the box's
// controls here, then dismissed as a user would), and the standard error
// carries it too; the exit status is not 0.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/windows/wide_text.hpp"
#include "test_support.hpp"

namespace pelikent::windows {
namespace {

using testing::quoted;
using testing::windows_path;
using testing::WindowsScratch;

struct Box {
  HWND window = nullptr;
  std::vector<std::string> texts;  // of its static controls, in order
};

struct Search {
  DWORD process = 0;
  HWND found = nullptr;
};

std::wstring class_of(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

std::wstring text_of(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

BOOL CALLBACK find_dialog(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == search->process && class_of(window) == L"#32770") {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK collect_texts(HWND child, LPARAM data) {
  if (class_of(child) == L"Static") {
    const std::wstring text = text_of(child);
    if (!text.empty()) reinterpret_cast<Box*>(data)->texts.push_back(utf8_from_wide(text));
  }
  return TRUE;
}

// The program's dialog box, once it is up (a bound for a program under Wine).
std::optional<Box> wait_for_box(DWORD process) {
  for (int round = 0; round < 1200; ++round) {
    Search search{process, nullptr};
    EnumWindows(find_dialog, reinterpret_cast<LPARAM>(&search));
    if (search.found && IsWindowVisible(search.found)) {
      Box box{search.found, {}};
      EnumChildWindows(search.found, collect_texts, reinterpret_cast<LPARAM>(&box));
      return box;
    }
    Sleep(25);
  }
  return std::nullopt;
}

TEST(FatalStartUp, ShowsTheMessageInABoxWritesItToStandardErrorAndFails) {
  WindowsScratch scratch;
  const auto error_file = scratch / "stderr.txt";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE standard_error = CreateFileW(error_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(standard_error, INVALID_HANDLE_VALUE);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = standard_error;
  startup.hStdError = standard_error;
  PROCESS_INFORMATION info{};
  std::wstring command = quoted(windows_path(PELIKENT_EXE));
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info));
  CloseHandle(standard_error);

  const auto box = wait_for_box(info.dwProcessId);
  ASSERT_TRUE(box) << "no message box";
  EXPECT_EQ(utf8_from_wide(text_of(box->window)), "Pelikent");
  ASSERT_EQ(box->texts.size(), 1u);
  const std::string message = box->texts.front();
  EXPECT_TRUE(message.starts_with("Pelikent başlatılamadı: ")) << message;
  EXPECT_GT(message.size(), std::string("Pelikent başlatılamadı: ").size());
  // Wine has no WebView2 runtime: the real loader beside the program says so,
  // and the message names the runtime and where to get it.
  EXPECT_NE(message.find("Microsoft Edge WebView2 Runtime bulunamadı"), std::string::npos) << message;
  EXPECT_NE(message.find("https://developer.microsoft.com/microsoft-edge/webview2/"), std::string::npos) << message;
  // Until the box is answered the program waits: it has not ended yet.
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  // The user presses OK.
  PostMessageW(box->window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  ASSERT_EQ(WaitForSingleObject(info.hProcess, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD status = 0;
  GetExitCodeProcess(info.hProcess, &status);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  EXPECT_EQ(status, 1u);
  // The C runtime's text mode ends the line the Windows way.
  EXPECT_EQ(testing::read_file(error_file), message + "\r\n");
}

}  // namespace
}  // namespace pelikent::windows
