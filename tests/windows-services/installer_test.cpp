// The NSIS installer under Wine, as a user (no administrator) runs it:
// silently installed and uninstalled, checking the files, the Start-menu
// shortcut and the uninstall entry against the executable's own version
// block; installed over an older version (built by this layer from another
// program and a file of its own); held off while Pelikent runs; and its
// check for the WebView2 Runtime, whose Turkish message box is read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer_support.hpp"

namespace pelikent::windows {
namespace {

using namespace installer_testing;
using testing::Process;
using testing::quoted;
using testing::windows_path;

class Installer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, webview2_client); }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, webview2_client); }
  static std::wstring setup_command(const wchar_t* arguments, const char* installer = PELIKENT_INSTALLER) {
    return quoted(windows_path(installer)) + arguments;
  }
  static std::optional<DWORD> run_silently(const char* installer) {
    Process setup(setup_command(L" /S", installer));
    return setup.wait();
  }
  static void uninstall_silently() {
    const auto quiet = registry_text(HKEY_CURRENT_USER, uninstall_key, L"QuietUninstallString");
    ASSERT_TRUE(quiet);
    Process uninstall(*quiet);
    EXPECT_EQ(uninstall.wait(), std::optional<DWORD>(0));
    // The uninstaller goes on in a copy of itself: the folder, then the entry.
    EXPECT_TRUE(eventually([] {
      return !std::filesystem::exists(install_folder()) &&
             !registry_text(HKEY_CURRENT_USER, uninstall_key, L"DisplayName");
    }));
  }
  static void register_webview2_runtime(const wchar_t* version) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, webview2_client, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegSetValueExW(key, L"pv", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                   static_cast<DWORD>((wcslen(version) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
};

TEST_F(Installer, InstallsForTheUserAndUninstallsWithoutATrace) {
  ASSERT_FALSE(std::filesystem::exists(install_folder()));
  {
    Process setup(setup_command(L" /S"));
    ASSERT_TRUE(setup.started());
    EXPECT_EQ(setup.wait(), std::optional<DWORD>(0));
  }
  const auto installed = install_folder() / L"pelikent.exe";
  ASSERT_TRUE(std::filesystem::exists(installed)) << testing::utf8_of(installed);
  EXPECT_TRUE(std::filesystem::exists(install_folder() / L"uninstall.exe"));
  // The program itself, its resources intact (its debugging data and symbols left out).
  EXPECT_TRUE(same_bytes(installed, windows_path(PELIKENT_PACKED_EXE)));
  // The web view's loader beside it, as the SDK ships it.
  EXPECT_TRUE(same_bytes(install_folder() / L"WebView2Loader.dll", windows_path(PELIKENT_WEBVIEW2_LOADER)));
  EXPECT_EQ(version_string(installed, L"ProductName"), L"Pelikent");
  EXPECT_EQ(version_string(installed, L"CompanyName"), version_string(windows_path(PELIKENT_EXE), L"CompanyName"));

  ASSERT_TRUE(std::filesystem::exists(shortcut()));
  EXPECT_EQ(std::filesystem::path(shortcut_target(shortcut())), installed);

  // The uninstall entry says what the version block says.
  EXPECT_EQ(registry_text(HKEY_CURRENT_USER, uninstall_key, L"DisplayName"), version_string(installed, L"ProductName"));
  EXPECT_EQ(registry_text(HKEY_CURRENT_USER, uninstall_key, L"DisplayVersion"),
            version_string(installed, L"ProductVersion"));
  EXPECT_EQ(registry_text(HKEY_CURRENT_USER, uninstall_key, L"Publisher"), version_string(installed, L"CompanyName"));
  EXPECT_EQ(registry_text(HKEY_CURRENT_USER, uninstall_key, L"Publisher"), L"Velmora Yazılım");
  EXPECT_EQ(registry_text(HKEY_CURRENT_USER, uninstall_key, L"InstallLocation"), install_folder().wstring());
  EXPECT_EQ(registry_text(HKEY_CURRENT_USER, uninstall_key, L"DisplayIcon"), quoted(installed.wstring()) + L",0");
  EXPECT_EQ(registry_number(HKEY_CURRENT_USER, uninstall_key, L"VersionMajor"), std::optional<DWORD>(1));
  EXPECT_EQ(registry_number(HKEY_CURRENT_USER, uninstall_key, L"VersionMinor"), std::optional<DWORD>(0));
  EXPECT_EQ(registry_number(HKEY_CURRENT_USER, uninstall_key, L"NoModify"), std::optional<DWORD>(1));
  // Nothing for all users: no administrator was asked.
  EXPECT_FALSE(registry_text(HKEY_LOCAL_MACHINE, uninstall_key, L"DisplayName"));
  const auto quiet = registry_text(HKEY_CURRENT_USER, uninstall_key, L"QuietUninstallString");
  ASSERT_TRUE(quiet);
  EXPECT_EQ(*quiet, quoted((install_folder() / L"uninstall.exe").wstring()) + L" /S");

  // The uninstaller runs a copy of itself from the temporary folder and ends
  // at once: what it removes is waited for.
  {
    Process uninstall(*quiet);
    ASSERT_TRUE(uninstall.started());
    EXPECT_EQ(uninstall.wait(), std::optional<DWORD>(0));
  }
  // The copy removes the folder, the shortcut and the entry in turn: each is
  // waited for, not only the first.
  EXPECT_TRUE(eventually([] { return !std::filesystem::exists(install_folder()); }));
  EXPECT_TRUE(eventually([] { return !std::filesystem::exists(shortcut()); }));
  EXPECT_TRUE(eventually([] { return !registry_text(HKEY_CURRENT_USER, uninstall_key, L"DisplayName"); }));
}

// The uninstall entries that name Pelikent, whatever their key.
int pelikent_entries() {
  HKEY root = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, uninstall_root, 0, KEY_READ, &root) != ERROR_SUCCESS) return 0;
  int count = 0;
  wchar_t name[256];
  for (DWORD index = 0;; ++index) {
    DWORD length = 256;
    if (RegEnumKeyExW(root, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    const std::wstring key = std::wstring(uninstall_root) + L"\\" + name;
    if (registry_text(HKEY_CURRENT_USER, key.c_str(), L"DisplayName") == std::optional<std::wstring>(L"Pelikent"))
      ++count;
  }
  RegCloseKey(root);
  return count;
}

TEST_F(Installer, ANewerVersionReplacesAnOlderOneInPlace) {
  ASSERT_EQ(run_silently(PELIKENT_OLD_INSTALLER), std::optional<DWORD>(0));
  const auto installed = install_folder() / L"pelikent.exe";
  const auto old_only = install_folder() / PELIKENT_OLD_ONLY_FILE;
  ASSERT_TRUE(std::filesystem::exists(old_only));
  ASSERT_TRUE(same_bytes(installed, windows_path(PELIKENT_OLD_PROGRAM)));
  ASSERT_EQ(registry_text(HKEY_CURRENT_USER, uninstall_key, L"DisplayVersion"), std::optional<std::wstring>(L"0.9.0"));

  EXPECT_EQ(run_silently(PELIKENT_INSTALLER), std::optional<DWORD>(0));
  // One entry, of the newer version; its files, and none of the older one's.
  EXPECT_EQ(pelikent_entries(), 1);
  EXPECT_EQ(registry_text(HKEY_CURRENT_USER, uninstall_key, L"DisplayVersion"),
            version_string(windows_path(PELIKENT_EXE), L"ProductVersion"));
  EXPECT_TRUE(same_bytes(installed, windows_path(PELIKENT_PACKED_EXE)));
  EXPECT_TRUE(same_bytes(install_folder() / L"WebView2Loader.dll", windows_path(PELIKENT_WEBVIEW2_LOADER)));
  EXPECT_FALSE(std::filesystem::exists(old_only));
  EXPECT_TRUE(std::filesystem::exists(install_folder() / L"uninstall.exe"));
  EXPECT_EQ(std::filesystem::path(shortcut_target(shortcut())), installed);

  uninstall_silently();
  EXPECT_EQ(pelikent_entries(), 0);
  EXPECT_FALSE(std::filesystem::exists(shortcut()));
}

TEST_F(Installer, StopsWhilePelikentRunsInsteadOfReplacingHalfItsFolder) {
  register_webview2_runtime(L"131.0.2903.70");  // the installer's own pages come next, no warning
  ASSERT_EQ(run_silently(PELIKENT_INSTALLER), std::optional<DWORD>(0));
  const auto installed = install_folder() / L"pelikent.exe";
  // The installed program runs (without the engine under Wine it stays on
  // its fatal message box until that is answered).
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION running{};
  std::wstring program = quoted(installed.wstring());
  ASSERT_TRUE(
      CreateProcessW(nullptr, program.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &running));
  ASSERT_TRUE(first_dialog(running.dwProcessId)) << "pelikent.exe shows nothing";

  // Silently: the install stops (status 3) and leaves the folder as it was.
  const auto before = std::filesystem::last_write_time(installed);
  EXPECT_EQ(run_silently(PELIKENT_INSTALLER), std::optional<DWORD>(3));
  EXPECT_TRUE(same_bytes(installed, windows_path(PELIKENT_PACKED_EXE)));
  EXPECT_EQ(std::filesystem::last_write_time(installed), before);
  EXPECT_TRUE(std::filesystem::exists(install_folder() / L"uninstall.exe"));
  EXPECT_EQ(pelikent_entries(), 1);

  // With its pages: the user is told in Turkish to close Pelikent; "İptal" ends it.
  {
    STARTUPINFOW setup_startup{};
    setup_startup.cb = sizeof setup_startup;
    PROCESS_INFORMATION setup{};
    std::wstring command = setup_command(L"");
    ASSERT_TRUE(
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &setup_startup, &setup));
    const auto box = first_dialog(setup.dwProcessId);
    ASSERT_TRUE(box) << "no window";
    ASSERT_EQ(box->texts.size(), 1u);
    const std::string& message = box->texts.front();
    EXPECT_NE(message.find("Pelikent şu anda çalışıyor"), std::string::npos) << message;
    EXPECT_NE(message.find("kapatın"), std::string::npos) << message;
    EXPECT_NE(message.find("(Çıkış)"), std::string::npos) << message;
    PostMessageW(box->handle, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_EQ(WaitForSingleObject(setup.hProcess, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD status = 0;
    GetExitCodeProcess(setup.hProcess, &status);
    EXPECT_EQ(status, 3u);
    CloseHandle(setup.hThread);
    CloseHandle(setup.hProcess);
  }
  // The uninstaller too.
  {
    Process uninstall(quoted((install_folder() / L"uninstall.exe").wstring()) + L" /S _?=" +
                      install_folder().wstring());
    EXPECT_EQ(uninstall.wait(), std::optional<DWORD>(3));
    EXPECT_TRUE(std::filesystem::exists(installed));
  }

  // Once it has ended, the same install goes through.
  TerminateProcess(running.hProcess, 0);
  WaitForSingleObject(running.hProcess, 30000);
  CloseHandle(running.hThread);
  CloseHandle(running.hProcess);
  EXPECT_EQ(run_silently(PELIKENT_INSTALLER), std::optional<DWORD>(0));
  EXPECT_EQ(pelikent_entries(), 1);
  uninstall_silently();
}

TEST_F(Installer, WithoutTheWebView2RuntimeTellsWhatToInstallAndStopsWhenTheUserSaysSo) {
  for (const wchar_t* recorded : {static_cast<const wchar_t*>(nullptr), L"0.0.0.0"}) {
    if (recorded) register_webview2_runtime(recorded);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::wstring command = setup_command(L"");
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    const auto box = first_dialog(info.dwProcessId);
    ASSERT_TRUE(box) << "no window";
    ASSERT_EQ(box->texts.size(), 1u);
    const std::string& message = box->texts.front();
    EXPECT_NE(message.find("Microsoft Edge WebView2 Çalışma Zamanı"), std::string::npos) << message;
    EXPECT_NE(message.find("bu bilgisayarda bulunamadı"), std::string::npos) << message;
    EXPECT_NE(message.find("https://go.microsoft.com/fwlink/p/?LinkId=2124703"), std::string::npos) << message;
    EXPECT_NE(message.find("devam edilsin mi?"), std::string::npos) << message;
    // "Hayır": the installer ends and installs nothing.
    PostMessageW(box->handle, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    EXPECT_FALSE(std::filesystem::exists(install_folder()));
    EXPECT_FALSE(registry_text(HKEY_CURRENT_USER, uninstall_key, L"DisplayName"));
  }
}

TEST_F(Installer, WithTheWebView2RuntimeGoesStraightToItsPages) {
  register_webview2_runtime(L"131.0.2903.70");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  std::wstring command = setup_command(L"");
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  const auto first = first_dialog(info.dwProcessId);
  ASSERT_TRUE(first) << "no window";
  EXPECT_FALSE(mentions_webview2(*first));
  EXPECT_GT(first->texts.size(), 1u);  // the folder page, not a message box
  TerminateProcess(info.hProcess, 0);
  WaitForSingleObject(info.hProcess, 30000);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  EXPECT_FALSE(std::filesystem::exists(install_folder() / L"pelikent.exe"));
}

}  // namespace
}  // namespace pelikent::windows
