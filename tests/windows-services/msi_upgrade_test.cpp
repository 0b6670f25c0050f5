// A newer MSI installed silently over a running Pelikent, and Pelikent
// removed while it runs, under Wine.
//
// The older package is this tree's MSI built by the same function at an
// older version, carrying the test build of pelikent.exe that runs on the
// engine double (the real one only shows its fatal box under Wine, which
// has no WebView2 Runtime); the newer one is the build's own package. The
// installed program runs, its splash handed over to the main window and its
// icon in a stand-in notification area, while `msiexec /i … /qn` goes over it.
//
// Wine's msiexec has no Restart Manager: without the package's own actions
// the upgrade ended with 3010, the running pelikent.exe kept and the newer
// one waiting in PendingFileRenameOperations, the program left running. The
// package ends the session's Pelikent itself before InstallValidate (its
// tray window closed, as "Çıkış" does: status 0, the icon removed), so the
// files are replaced at once (status 0, nothing waiting for a restart), and
// starts the installed program again afterwards (through the desktop's
// shell, which Wine's explorer offers too: explorer.exe its parent, not the
// installer): here the real pelikent.exe, which shows its fatal box, a
// process from the installed path all the same.
// A Pelikent run from another folder holds none of the package's files and
// is left running.
//
// What it does not show: Windows' Restart Manager beside these actions, and
// that the program started again through the shell is not elevated. That
// journey is tests/windows-e2e's (upgrade.test.mjs).
#include <windows.h>
// after windows.h, which it needs
#include <tlhelp32.h>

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

// The processes that run `program` (not yet ended).
std::vector<DWORD> processes_of(const std::filesystem::path& program) {
  std::vector<DWORD> found;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (!process) continue;
    wchar_t path[MAX_PATH * 2];
    DWORD size = MAX_PATH * 2;
    DWORD code = 0;
    if (QueryFullProcessImageNameW(process, 0, path, &size) && GetExitCodeProcess(process, &code) &&
        code == STILL_ACTIVE &&
        CompareStringOrdinal(path, static_cast<int>(size), program.c_str(), -1, TRUE) == CSTR_EQUAL)
      found.push_back(entry.th32ProcessID);
    CloseHandle(process);
  }
  CloseHandle(snapshot);
  return found;
}

// The executable name of the process that started `process`.
std::wstring parent_name(DWORD process) {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return {};
  std::vector<PROCESSENTRY32W> entries;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    entries.push_back(entry);
  CloseHandle(snapshot);
  DWORD parent = 0;
  for (const auto& e : entries)
    if (e.th32ProcessID == process) parent = e.th32ParentProcessID;
  for (const auto& e : entries)
    if (parent && e.th32ProcessID == parent) return e.szExeFile;
  return {};
}

void end_processes_of(const std::filesystem::path& program) {
  for (DWORD id : processes_of(program)) {
    const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
    if (!process) continue;
    TerminateProcess(process, 1);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
  }
}

// Renames at the next start onto a file of the program's folder.
std::vector<std::pair<std::wstring, std::wstring>> renames_into_program_folder() {
  std::vector<std::pair<std::wstring, std::wstring>> found;
  for (const auto& rename : pending_renames())
    if (std::filesystem::path(rename.first).parent_path() == program_folder() ||
        std::filesystem::path(rename.second).parent_path() == program_folder())
      found.push_back(rename);
  return found;
}

class MsiUpgrade : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  // Nothing of it left in the prefix the other installer tests use.
  void TearDown() override {
    program_.reset();
    end_processes_of(program_folder() / L"pelikent.exe");
    for (const auto& product : installed_products()) msiexec(L"/x " + product, scratch_ / "cleanup.log");
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, session_manager, L"PendingFileRenameOperations");
  }
  // The older package installed, and its Pelikent running (from the
  // installed path, or the build's copy of the same program).
  void start_older(bool from_installed_path = true);
  static std::filesystem::path installed() { return program_folder() / L"pelikent.exe"; }
  testing::WindowsScratch scratch_;
  std::optional<ProgramRun> program_;
};

// Main window shown, icon in the notification area.
void MsiUpgrade::start_older(bool from_installed_path) {
  ASSERT_EQ(msiexec(install(PELIKENT_RUNNING_OLD_MSI), scratch_ / "old.log"), std::optional<DWORD>(0))
      << log_text(scratch_ / "old.log");
  ASSERT_TRUE(same_bytes(installed(), windows_path(PELIKENT_ON_DOUBLE_EXE)));
  ASSERT_EQ(installed_products().size(), 1u);
  if (from_installed_path)
    program_.emplace(ProgramRun::Installed{installed()});
  else
    program_.emplace(PELIKENT_ON_DOUBLE_EXE);
  ProgramRun& program = *program_;
  ASSERT_TRUE(program.started()) << "the program did not start";
  ASSERT_TRUE(program.view_loading(0)) << "no splash view";
  program.finish(0);
  ASSERT_TRUE(program.view_loading(1)) << "no main view";
  program.finish(1);
  ASSERT_TRUE(wait_until([&] { return program.taskbar_call(NIM_SETVERSION).has_value(); })) << "no tray icon";
}

TEST_F(MsiUpgrade, OverARunningPelikentTheProgramEndsItsFilesAreReplacedAtOnceAndItStartsAgain) {
  ASSERT_NO_FATAL_FAILURE(start_older());
  const auto old_products = installed_products();
  ProgramRun& program = *program_;
  const DWORD old_process = program.process_id();

  EXPECT_EQ(msiexec(install(PELIKENT_MSI), scratch_ / "upgrade.log"), std::optional<DWORD>(0))
      << log_text(scratch_ / "upgrade.log");

  // The older program ended as "Çıkış" ends it, before its files were replaced.
  EXPECT_EQ(program.exit_status(std::chrono::seconds(5)), std::optional<DWORD>(0)) << "the running program did not end";
  EXPECT_TRUE(program.taskbar_call(NIM_DELETE)) << "the icon stays";

  // One product, the newer one, its entry with the newer version.
  const auto products = installed_products();
  ASSERT_EQ(products.size(), 1u);
  EXPECT_NE(products[0], old_products[0]);
  EXPECT_FALSE(registry_text(HKEY_LOCAL_MACHINE, entry_key(old_products[0]).c_str(), L"DisplayName"));
  EXPECT_EQ(registry_text(HKEY_LOCAL_MACHINE, entry_key(products[0]).c_str(), L"DisplayVersion"),
            version_string(windows_path(PELIKENT_PACKED_EXE), L"ProductVersion"));

  // The newer files in place now, nothing left for the next start.
  EXPECT_TRUE(same_bytes(installed(), windows_path(PELIKENT_PACKED_EXE))) << "the newer pelikent.exe is not in place";
  EXPECT_TRUE(same_bytes(program_folder() / L"WebView2Loader.dll", windows_path(PELIKENT_WEBVIEW2_LOADER)));
  for (const auto& [from, to] : renames_into_program_folder())
    ADD_FAILURE() << "a rename at the next start: " << testing::utf8_of(from) << " -> " << testing::utf8_of(to);

  // Started again from the installed path: a new process.
  std::vector<DWORD> again;
  EXPECT_TRUE(wait_until([&] { return !(again = processes_of(installed())).empty(); }, std::chrono::seconds(30)))
      << "Pelikent was not started again";
  for (DWORD id : again) {
    EXPECT_NE(id, old_process);
    // Through the desktop's shell, not as a child of the installer's process.
    EXPECT_EQ(CompareStringOrdinal(parent_name(id).c_str(), -1, L"explorer.exe", -1, TRUE), CSTR_EQUAL)
        << testing::utf8_of(parent_name(id));
  }
  end_processes_of(installed());

  ASSERT_EQ(msiexec(L"/x " + quoted(windows_path(PELIKENT_MSI)), scratch_ / "uninstall.log"), std::optional<DWORD>(0));
  EXPECT_FALSE(std::filesystem::exists(program_folder()));
  EXPECT_TRUE(installed_products().empty());
}

TEST_F(MsiUpgrade, RemovedWhileItRunsPelikentEndsAndItsFolderGoesWithNothingStartedAgain) {
  ASSERT_NO_FATAL_FAILURE(start_older());
  ProgramRun& program = *program_;

  EXPECT_EQ(msiexec(L"/x " + quoted(windows_path(PELIKENT_RUNNING_OLD_MSI)), scratch_ / "uninstall.log"),
            std::optional<DWORD>(0))
      << log_text(scratch_ / "uninstall.log");
  EXPECT_EQ(program.exit_status(std::chrono::seconds(5)), std::optional<DWORD>(0)) << "the running program did not end";
  EXPECT_TRUE(program.taskbar_call(NIM_DELETE)) << "the icon stays";
  EXPECT_FALSE(std::filesystem::exists(program_folder()));
  EXPECT_TRUE(renames_into_program_folder().empty());
  EXPECT_TRUE(installed_products().empty());
  EXPECT_TRUE(processes_of(installed()).empty());
}

TEST_F(MsiUpgrade, APelikentRunFromAnotherFolderIsLeftRunning) {
  ASSERT_NO_FATAL_FAILURE(start_older(false));
  ProgramRun& program = *program_;

  EXPECT_EQ(msiexec(L"/x " + quoted(windows_path(PELIKENT_RUNNING_OLD_MSI)), scratch_ / "uninstall.log"),
            std::optional<DWORD>(0))
      << log_text(scratch_ / "uninstall.log");
  EXPECT_FALSE(std::filesystem::exists(program_folder()));
  EXPECT_FALSE(program.exit_status(std::chrono::seconds(1))) << "a Pelikent of another folder was ended";
  EXPECT_FALSE(program.taskbar_call(NIM_DELETE)) << "the icon went";
  EXPECT_TRUE(program.answers());
}

}  // namespace
}  // namespace pelikent::windows
