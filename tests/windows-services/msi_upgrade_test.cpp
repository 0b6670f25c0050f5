// A newer MSI installed silently over a running Pelikent, under Wine.
//
// The older package is this tree's MSI built by the same function at an
// older version, carrying the test build of pelikent.exe that runs on the
// engine double (the real one only shows its fatal box under Wine, which
// has no WebView2 Runtime); the newer one is the build's own package. The
// installed program runs, its splash handed over to the main window and its
// icon in a stand-in notification area, while `msiexec /i … /qn` goes over it.
//
// What Wine 8's msiexec does, and so what this shows: the upgrade ends with
// 3010 (ERROR_SUCCESS_REBOOT_REQUIRED); the older product is removed
// through the Upgrade table and one product is left, the newer one; the
// loader beside the program (not in use) is in place at once, while the
// running pelikent.exe stays as it was and the newer one waits beside it in a file
// that PendingFileRenameOperations puts in its place at the next start of
// Windows (here Wine's own restart, `wineboot -r`). The running program is
// not touched: nobody asks it to end (it would: WM_QUERYENDSESSION and
// WM_ENDSESSION end it with status 0, as the end of the session does here
// too), it keeps its icon and answers on.
//
// What it does not show: Windows Installer's Restart Manager. On Windows a
// silent install asks the Restart Manager to close a program whose files it
// replaces, replaces them at once (status 0) and starts the program again
// if it called RegisterApplicationRestart; Wine's msiexec sends it nothing
// (so nothing is started again either, and no restart is seen). That
// journey is tests/windows-e2e's (upgrade.test.mjs). A Wine that closes
// programs for its installer fails this test: the time to look again.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "installer_support.hpp"
#include "program_run.hpp"

namespace pelikent::windows {
namespace {

using namespace installer_testing;
using program_tests::ProgramRun;
using program_tests::wait_until;
using testing::quoted;
using testing::windows_path;

// msiexec's exit status, this thread's messages handled meanwhile (the
// stand-in taskbar is a window of this thread, which the program sends to).
std::optional<DWORD> msiexec(const std::wstring& arguments, const std::filesystem::path& log) {
  std::wstring command = L"msiexec " + arguments + L" /qn /l*v " + quoted(log.wstring());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return std::nullopt;
  std::optional<DWORD> status;
  if (wait_until([&] { return WaitForSingleObject(info.hProcess, 0) == WAIT_OBJECT_0; }, std::chrono::minutes(2))) {
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    status = code;
  } else {
    TerminateProcess(info.hProcess, 99);
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return status;
}

std::wstring install(const char* package) { return L"/i " + quoted(windows_path(package)); }

std::string log_text(const std::filesystem::path& log) { return testing::read_file(log).value_or(""); }

const wchar_t* const session_manager = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";

// The renames Windows makes at its next start, as (from, to) pairs of
// paths without their "\??\" ("to" empty: the file is deleted).
std::vector<std::pair<std::wstring, std::wstring>> pending_renames() {
  std::vector<std::pair<std::wstring, std::wstring>> renames;
  DWORD size = 0;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, session_manager, L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr,
                   nullptr, &size) != ERROR_SUCCESS)
    return renames;
  std::vector<wchar_t> value(size / sizeof(wchar_t) + 2, L'\0');
  if (RegGetValueW(HKEY_LOCAL_MACHINE, session_manager, L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr,
                   value.data(), &size) != ERROR_SUCCESS)
    return renames;
  std::vector<std::wstring> texts;
  for (std::size_t at = 0; at < size / sizeof(wchar_t);) {
    std::wstring text(value.data() + at);
    at += text.size() + 1;
    if (text.starts_with(L"\\??\\")) text.erase(0, 4);
    texts.push_back(std::move(text));
  }
  // The value ends with the empty string of a REG_MULTI_SZ.
  for (std::size_t i = 0; i + 1 < texts.size(); i += 2) renames.emplace_back(texts[i], texts[i + 1]);
  return renames;
}

std::vector<HWND> top_level_windows(DWORD process) {
  struct Search {
    DWORD process;
    std::vector<HWND> found;
  } search{process, {}};
  EnumWindows(
      [](HWND window, LPARAM l) -> BOOL {
        auto* s = reinterpret_cast<Search*>(l);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == s->process) s->found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

class MsiUpgrade : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  // Nothing of it left in the prefix the other installer tests use.
  void TearDown() override {
    program_.reset();
    for (const auto& product : installed_products()) msiexec(L"/x " + product, scratch_ / "cleanup.log");
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, session_manager, L"PendingFileRenameOperations");
  }
  testing::WindowsScratch scratch_;
  std::optional<ProgramRun> program_;
};

TEST_F(MsiUpgrade, OverARunningPelikentWineKeepsTheRunningFileForTheNextStartAndLeavesTheProgramRunning) {
  ASSERT_EQ(msiexec(install(PELIKENT_RUNNING_OLD_MSI), scratch_ / "old.log"), std::optional<DWORD>(0))
      << log_text(scratch_ / "old.log");
  const auto installed = program_folder() / L"pelikent.exe";
  ASSERT_TRUE(same_bytes(installed, windows_path(PELIKENT_ON_DOUBLE_EXE)));
  const auto old_products = installed_products();
  ASSERT_EQ(old_products.size(), 1u);

  // The installed Pelikent runs: main window shown, icon in the notification area.
  program_.emplace(ProgramRun::Installed{installed});
  ProgramRun& program = *program_;
  ASSERT_TRUE(program.started()) << "the installed program did not start";
  ASSERT_TRUE(program.view_loading(0)) << "no splash view";
  program.finish(0);
  ASSERT_TRUE(program.view_loading(1)) << "no main view";
  program.finish(1);
  ASSERT_TRUE(wait_until([&] { return program.taskbar_call(NIM_SETVERSION).has_value(); })) << "no tray icon";

  EXPECT_EQ(msiexec(install(PELIKENT_MSI), scratch_ / "upgrade.log"),
            std::optional<DWORD>(ERROR_SUCCESS_REBOOT_REQUIRED))
      << log_text(scratch_ / "upgrade.log");

  // One product, the newer one, its entry with the newer version.
  const auto products = installed_products();
  ASSERT_EQ(products.size(), 1u);
  EXPECT_NE(products[0], old_products[0]);
  EXPECT_FALSE(registry_text(HKEY_LOCAL_MACHINE, entry_key(old_products[0]).c_str(), L"DisplayName"));
  EXPECT_EQ(registry_text(HKEY_LOCAL_MACHINE, entry_key(products[0]).c_str(), L"DisplayVersion"),
            version_string(windows_path(PELIKENT_PACKED_EXE), L"ProductVersion"));

  // The program runs on, untouched: not ended, its icon kept, answering.
  EXPECT_FALSE(program.exit_status(std::chrono::seconds(1))) << "the running program ended";
  EXPECT_FALSE(program.taskbar_call(NIM_DELETE)) << "the icon went";
  EXPECT_TRUE(program.answers());

  // The file not in use is in place; the running one is kept, and the newer
  // one waits beside it to take its place at the next start.
  EXPECT_TRUE(same_bytes(program_folder() / L"WebView2Loader.dll", windows_path(PELIKENT_WEBVIEW2_LOADER)));
  EXPECT_TRUE(same_bytes(installed, windows_path(PELIKENT_ON_DOUBLE_EXE)));
  const auto renames = pending_renames();
  std::filesystem::path waiting;
  for (const auto& [from, to] : renames)
    if (std::filesystem::path(to) == installed) waiting = from;
  ASSERT_FALSE(waiting.empty()) << "no rename onto " << testing::utf8_of(installed) << " at the next start";
  EXPECT_EQ(waiting.parent_path(), program_folder());
  EXPECT_TRUE(same_bytes(waiting, windows_path(PELIKENT_PACKED_EXE))) << testing::utf8_of(waiting);

  // The restart: the session ends first (the program with it, status 0),
  // then Windows makes the renames.
  for (HWND window : top_level_windows(program.process_id())) {
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP, SMTO_NORMAL, 10000, &answer);
    SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP, SMTO_NORMAL, 10000, &answer);
  }
  EXPECT_EQ(program.exit_status(), std::optional<DWORD>(0));
  EXPECT_TRUE(program.taskbar_call(NIM_DELETE)) << "the icon stays";
  {
    testing::Process restart(L"wineboot.exe -r");
    ASSERT_EQ(restart.wait(), std::optional<DWORD>(0));
  }
  EXPECT_TRUE(same_bytes(installed, windows_path(PELIKENT_PACKED_EXE))) << "the newer pelikent.exe is not in place";
  EXPECT_FALSE(std::filesystem::exists(waiting));
  EXPECT_TRUE(pending_renames().empty());

  ASSERT_EQ(msiexec(L"/x " + quoted(windows_path(PELIKENT_MSI)), scratch_ / "uninstall.log"), std::optional<DWORD>(0));
  EXPECT_FALSE(std::filesystem::exists(program_folder()));
  EXPECT_TRUE(installed_products().empty());
}

}  // namespace
}  // namespace pelikent::windows
