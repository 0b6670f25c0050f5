// The Windows Installer package under Wine, as IT deploys it: `msiexec /i
// … /qn` per machine (Program Files, the entry in the installed programs
// against the executable's version block, the Start-menu shortcut), the
// install log's note when the WebView2 Runtime is missing (and with a user
// interface, the NSIS installer's question, answered), a major upgrade
// from an older version (built by this layer from another program and a
// file of its own) and from another build of the same version, an older
// one refused, and `msiexec /x … /qn` leaving nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <msidefs.h>

#include "installer_support.hpp"

namespace pelikent::windows {
namespace {

using namespace installer_testing;
using testing::Process;
using testing::quoted;
using testing::windows_path;

class Msi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  void SetUp() override { forget_runtimes(); }
  void TearDown() override { forget_runtimes(); }
  static void forget_runtimes() {
    RegDeleteTreeW(HKEY_CURRENT_USER, webview2_client);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, machine_client().c_str());
  }
  // Where the runtime's updater records a per-machine runtime on 64-bit
  // Windows (the 32-bit part of the registry).
  static std::wstring machine_client() {
    return L"SOFTWARE\\WOW6432Node\\" + std::wstring(webview2_client).substr(std::wstring(L"Software\\").size());
  }
  static void record_runtime(HKEY root, const std::wstring& key) {
    HKEY runtime = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &runtime, nullptr),
              ERROR_SUCCESS);
    const wchar_t version[] = L"131.0.2903.70";
    RegSetValueExW(runtime, L"pv", 0, REG_SZ, reinterpret_cast<const BYTE*>(version), sizeof version);
    RegCloseKey(runtime);
  }
  // msiexec's exit status, its verbose log in `log`.
  static std::optional<DWORD> msiexec(const wchar_t* action, const char* package, const std::filesystem::path& log) {
    Process run(L"msiexec " + std::wstring(action) + L" " + quoted(windows_path(package)) + L" /qn /l*v " +
                quoted(log.wstring()));
    return run.wait(180000);
  }
  static std::string log_text(const std::filesystem::path& log) { return testing::read_file(log).value_or(""); }
  testing::WindowsScratch scratch_;
};

TEST_F(Msi, InstallsForEveryUserOfThePcAndUninstallsWithoutATrace) {
  // The package says so: per machine, the shortcut in the Start menu's programs.
  EXPECT_EQ(msi_query(windows_path(PELIKENT_MSI), L"SELECT `Value` FROM `Property` WHERE `Property` = 'ALLUSERS'"),
            std::optional<std::wstring>(L"1"));
  EXPECT_EQ(msi_query(windows_path(PELIKENT_MSI), L"SELECT `Directory_` FROM `Shortcut`"),
            std::optional<std::wstring>(L"ProgramMenuFolder"));

  ASSERT_EQ(msiexec(L"/i", PELIKENT_MSI, scratch_ / "install.log"), std::optional<DWORD>(0))
      << log_text(scratch_ / "install.log");
  const auto installed = program_folder() / L"pelikent.exe";
  ASSERT_TRUE(std::filesystem::exists(installed)) << testing::utf8_of(installed);
  EXPECT_TRUE(same_bytes(installed, windows_path(PELIKENT_PACKED_EXE)));
  EXPECT_TRUE(same_bytes(program_folder() / L"WebView2Loader.dll", windows_path(PELIKENT_WEBVIEW2_LOADER)));
  EXPECT_EQ(std::filesystem::path(shortcut_target(msi_shortcut())), installed);

  // One entry in the installed programs, for the machine, with the version block's values.
  const auto products = installed_products();
  ASSERT_EQ(products.size(), 1u);
  for (const auto context : {MSIINSTALLCONTEXT_MACHINE, MSIINSTALLCONTEXT_USERUNMANAGED}) {
    wchar_t value[64] = {};
    DWORD size = 64;
    const UINT found =
        MsiGetProductInfoExW(products[0].c_str(), nullptr, context, INSTALLPROPERTY_VERSIONSTRING, value, &size);
    if (context == MSIINSTALLCONTEXT_MACHINE) {
      EXPECT_EQ(found, static_cast<UINT>(ERROR_SUCCESS)) << "not installed for the machine";
    } else {
      EXPECT_NE(found, static_cast<UINT>(ERROR_SUCCESS)) << "installed for the user";
    }
  }
  const auto key = entry_key(products[0]);
  EXPECT_EQ(registry_text(HKEY_LOCAL_MACHINE, key.c_str(), L"DisplayName"), version_string(installed, L"ProductName"));
  EXPECT_EQ(registry_text(HKEY_LOCAL_MACHINE, key.c_str(), L"DisplayVersion"),
            version_string(installed, L"ProductVersion"));
  EXPECT_EQ(registry_text(HKEY_LOCAL_MACHINE, key.c_str(), L"Publisher"), version_string(installed, L"CompanyName"));
  EXPECT_EQ(registry_text(HKEY_LOCAL_MACHINE, key.c_str(), L"Publisher"),
            std::optional<std::wstring>(L"Velmora Yazılım"));
  EXPECT_EQ(registry_number(HKEY_LOCAL_MACHINE, key.c_str(), L"NoModify"), std::optional<DWORD>(1));
  EXPECT_FALSE(registry_text(HKEY_CURRENT_USER, key.c_str(), L"DisplayName"));

  // Without the WebView2 Runtime the silent install went on, and its log says why.
  const std::string log = log_text(scratch_ / "install.log");
  const auto note = log.find("PelikentWebView2Missing. ");
  ASSERT_NE(note, std::string::npos) << log;
  const std::string line = log.substr(note, log.find('\n', note) - note);
  EXPECT_NE(line.find("WebView2 Runtime"), std::string::npos) << line;
  EXPECT_NE(line.find("https://go.microsoft.com/fwlink/p/?LinkId=2124703"), std::string::npos) << line;

  ASSERT_EQ(msiexec(L"/x", PELIKENT_MSI, scratch_ / "uninstall.log"), std::optional<DWORD>(0))
      << log_text(scratch_ / "uninstall.log");
  EXPECT_FALSE(std::filesystem::exists(program_folder()));
  EXPECT_FALSE(std::filesystem::exists(msi_shortcut()));
  EXPECT_TRUE(installed_products().empty());
  EXPECT_FALSE(registry_text(HKEY_LOCAL_MACHINE, key.c_str(), L"DisplayName"));
}

// With a user interface (no /qn), the NSIS installer's question: "Hayır"
// ends the install with nothing installed, "Evet" goes on.
TEST_F(Msi, WithoutTheWebView2RuntimeAsksTheUserFirst) {
  for (const int answer : {IDNO, IDYES}) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::wstring command = L"msiexec /i " + quoted(windows_path(PELIKENT_MSI)) + L" /l*v " +
                           quoted((scratch_ / "interactive.log").wstring());
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    const auto box = first_dialog(info.dwProcessId);
    ASSERT_TRUE(box) << "no question";
    std::string message;
    for (const auto& text : box->texts) message += text;
    EXPECT_NE(message.find("Microsoft Edge WebView2 Çalışma Zamanı"), std::string::npos) << message;
    EXPECT_NE(message.find("bu bilgisayarda bulunamadı"), std::string::npos) << message;
    EXPECT_NE(message.find("https://go.microsoft.com/fwlink/p/?LinkId=2124703"), std::string::npos) << message;
    EXPECT_NE(message.find("devam edilsin mi?"), std::string::npos) << message;
    PostMessageW(box->handle, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 120000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD status = 0;
    GetExitCodeProcess(info.hProcess, &status);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    if (answer == IDNO) {
      EXPECT_EQ(status, static_cast<DWORD>(ERROR_INSTALL_USEREXIT));
      EXPECT_FALSE(std::filesystem::exists(program_folder()));
      EXPECT_TRUE(installed_products().empty());
    } else {
      EXPECT_EQ(status, 0u) << log_text(scratch_ / "interactive.log");
      EXPECT_TRUE(std::filesystem::exists(program_folder() / L"pelikent.exe"));
      EXPECT_EQ(installed_products().size(), 1u);
      EXPECT_EQ(msiexec(L"/x", PELIKENT_MSI, scratch_ / "uninstall.log"), std::optional<DWORD>(0));
      EXPECT_TRUE(installed_products().empty());
    }
  }
}

// A runtime installed only for the installing administrator (the per-user
// key) serves nobody else of the PC: for the per-machine package it counts
// as missing.
TEST_F(Msi, ARuntimeOfTheInstallingUserAloneCountsAsMissing) {
  record_runtime(HKEY_CURRENT_USER, webview2_client);
  ASSERT_EQ(msiexec(L"/i", PELIKENT_MSI, scratch_ / "install.log"), std::optional<DWORD>(0));
  const std::string log = log_text(scratch_ / "install.log");
  EXPECT_NE(log.find("PelikentWebView2Missing. "), std::string::npos) << log;
  EXPECT_EQ(msiexec(L"/x", PELIKENT_MSI, scratch_ / "uninstall.log"), std::optional<DWORD>(0));
  EXPECT_TRUE(installed_products().empty());
}

// The package's summary (the file's properties in Explorer) in the Turkish
// code page, its maker's name as written.
TEST_F(Msi, ItsSummaryIsInTheTurkishCodePage) {
  MSIHANDLE summary = 0;
  ASSERT_EQ(MsiGetSummaryInformationW(0, windows_path(PELIKENT_MSI).c_str(), 0, &summary),
            static_cast<UINT>(ERROR_SUCCESS));
  UINT type = 0;
  INT number = 0;
  FILETIME time{};
  DWORD length = 0;
  ASSERT_EQ(MsiSummaryInfoGetPropertyW(summary, PID_CODEPAGE, &type, &number, &time, nullptr, &length),
            static_cast<UINT>(ERROR_SUCCESS));
  EXPECT_EQ(number, 1254);
  // The texts as stored: in that code page, which Windows reads them by
  // (Wine's msi reads them by the system's own, so the bytes are compared).
  char author[128] = {};
  length = 128;
  ASSERT_EQ(MsiSummaryInfoGetPropertyA(summary, PID_AUTHOR, &type, &number, &time, author, &length),
            static_cast<UINT>(ERROR_SUCCESS));
  MsiCloseHandle(summary);
  char expected[128] = {};
  WideCharToMultiByte(1254, 0, L"Velmora Yazılım", -1, expected, sizeof expected, nullptr, nullptr);
  EXPECT_EQ(std::string(author), std::string(expected));
}

TEST_F(Msi, WithTheWebView2RuntimeItsLogHasNoNote) {
  record_runtime(HKEY_LOCAL_MACHINE, machine_client());
  ASSERT_EQ(msiexec(L"/i", PELIKENT_MSI, scratch_ / "install.log"), std::optional<DWORD>(0));
  const std::string log = log_text(scratch_ / "install.log");
  EXPECT_NE(log.find("AppSearch"), std::string::npos) << log;                  // the search ran
  EXPECT_EQ(log.find("PelikentWebView2Missing. "), std::string::npos) << log;  // the note's line
  EXPECT_EQ(msiexec(L"/x", PELIKENT_MSI, scratch_ / "uninstall.log"), std::optional<DWORD>(0));
  EXPECT_TRUE(installed_products().empty());
  // With a user interface: no question either (one would hold the install until answered).
  {
    Process interactive(L"msiexec /i " + quoted(windows_path(PELIKENT_MSI)) + L" /l*v " +
                        quoted((scratch_ / "interactive.log").wstring()));
    EXPECT_EQ(interactive.wait(120000), std::optional<DWORD>(0)) << log_text(scratch_ / "interactive.log");
  }
  EXPECT_EQ(msiexec(L"/x", PELIKENT_MSI, scratch_ / "uninstall.log"), std::optional<DWORD>(0));
  EXPECT_TRUE(installed_products().empty());
}

TEST_F(Msi, ANewerVersionReplacesAnOlderOneInPlaceAndAnOlderOneIsRefused) {
  ASSERT_EQ(msiexec(L"/i", PELIKENT_OLD_MSI, scratch_ / "old.log"), std::optional<DWORD>(0))
      << log_text(scratch_ / "old.log");
  const auto installed = program_folder() / L"pelikent.exe";
  const auto old_only = program_folder() / PELIKENT_OLD_ONLY_FILE;
  ASSERT_TRUE(std::filesystem::exists(old_only));
  ASSERT_TRUE(same_bytes(installed, windows_path(PELIKENT_OLD_PROGRAM)));
  auto products = installed_products();
  ASSERT_EQ(products.size(), 1u);
  const std::wstring old_product = products[0];
  EXPECT_EQ(registry_text(HKEY_LOCAL_MACHINE, entry_key(old_product).c_str(), L"DisplayVersion"),
            std::optional<std::wstring>(L"0.9.0"));

  ASSERT_EQ(msiexec(L"/i", PELIKENT_MSI, scratch_ / "upgrade.log"), std::optional<DWORD>(0))
      << log_text(scratch_ / "upgrade.log");
  // One entry, the newer one; its files, none of the older one's.
  products = installed_products();
  ASSERT_EQ(products.size(), 1u);
  EXPECT_NE(products[0], old_product);
  EXPECT_FALSE(registry_text(HKEY_LOCAL_MACHINE, entry_key(old_product).c_str(), L"DisplayName"));
  EXPECT_EQ(registry_text(HKEY_LOCAL_MACHINE, entry_key(products[0]).c_str(), L"DisplayVersion"),
            version_string(windows_path(PELIKENT_EXE), L"ProductVersion"));
  EXPECT_TRUE(same_bytes(installed, windows_path(PELIKENT_PACKED_EXE)));
  EXPECT_FALSE(std::filesystem::exists(old_only));
  EXPECT_EQ(std::filesystem::path(shortcut_target(msi_shortcut())), installed);

  // A build of the same version (another product code) replaces it too.
  ASSERT_EQ(msiexec(L"/i", PELIKENT_REBUILT_MSI, scratch_ / "rebuilt.log"), std::optional<DWORD>(0))
      << log_text(scratch_ / "rebuilt.log");
  const auto rebuilt = installed_products();
  ASSERT_EQ(rebuilt.size(), 1u);
  EXPECT_NE(rebuilt[0], products[0]);
  EXPECT_FALSE(registry_text(HKEY_LOCAL_MACHINE, entry_key(products[0]).c_str(), L"DisplayName"));
  EXPECT_TRUE(same_bytes(installed, windows_path(PELIKENT_PACKED_EXE)));

  // The older one does not go over the newer one (a launch condition: 1603).
  EXPECT_EQ(msiexec(L"/i", PELIKENT_OLD_MSI, scratch_ / "downgrade.log"), std::optional<DWORD>(ERROR_INSTALL_FAILURE));
  EXPECT_EQ(installed_products().size(), 1u);
  EXPECT_TRUE(same_bytes(installed, windows_path(PELIKENT_PACKED_EXE)));

  EXPECT_EQ(msiexec(L"/x", PELIKENT_REBUILT_MSI, scratch_ / "uninstall.log"), std::optional<DWORD>(0));
  EXPECT_FALSE(std::filesystem::exists(program_folder()));
  EXPECT_TRUE(installed_products().empty());
}

}  // namespace
}  // namespace pelikent::windows
