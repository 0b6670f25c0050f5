// The installer under Wine, as a user (no administrator) runs it: silently
// installed and uninstalled, checking the files, the Start-menu shortcut and
// the uninstall entry against the executable's own version block; and its
// check for the WebView2 Runtime, whose Turkish message box is read back.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/windows/wide_text.hpp"
#include "test_support.hpp"

namespace pelikent::windows {
namespace {

using testing::Process;
using testing::quoted;
using testing::windows_path;

const wchar_t* const uninstall_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\com.pelikent.desktop";
const wchar_t* const webview2_client =
    L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

std::filesystem::path known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  SHGetKnownFolderPath(id, 0, nullptr, &path);
  std::filesystem::path result = path ? path : L"";
  CoTaskMemFree(path);
  return result;
}

std::filesystem::path install_folder() { return known_folder(FOLDERID_LocalAppData) / L"Programs" / L"Pelikent"; }
std::filesystem::path shortcut() { return known_folder(FOLDERID_Programs) / L"Pelikent.lnk"; }

std::optional<std::wstring> registry_text(HKEY root, const wchar_t* key, const wchar_t* name) {
  wchar_t value[2048] = {};
  DWORD size = sizeof value;
  if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) return std::nullopt;
  return std::wstring(value);
}

std::optional<DWORD> registry_number(HKEY root, const wchar_t* key, const wchar_t* name) {
  DWORD value = 0, size = sizeof value;
  if (RegGetValueW(root, key, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) return std::nullopt;
  return value;
}

// A string of the executable's version block ("CompanyName"…).
std::wstring version_string(const std::filesystem::path& file, const wchar_t* name) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  std::vector<std::uint8_t> block(size);
  if (!size || !GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return L"";
  wchar_t* value = nullptr;
  UINT length = 0;
  const std::wstring path = std::wstring(L"\\StringFileInfo\\000004b0\\") + name;
  if (!VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || !value) return L"";
  return value;
}

std::wstring shortcut_target(const std::filesystem::path& link) {
  IShellLinkW* shell_link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&shell_link))))
    return L"";
  IPersistFile* file = nullptr;
  std::wstring target;
  if (SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    if (SUCCEEDED(file->Load(link.c_str(), STGM_READ))) {
      wchar_t path[MAX_PATH] = {};
      if (SUCCEEDED(shell_link->GetPath(path, MAX_PATH, nullptr, 0))) target = path;
    }
    file->Release();
  }
  shell_link->Release();
  return target;
}

bool same_bytes(const std::filesystem::path& a, const std::filesystem::path& b) {
  const auto left = testing::read_file(a), right = testing::read_file(b);
  return left && right && *left == *right;
}

// Until the condition holds, or the bound (a program under Wine) has passed.
template <class Condition>
bool eventually(Condition condition) {
  for (int round = 0; round < 2400; ++round) {
    if (condition()) return true;
    Sleep(25);
  }
  return condition();
}

class Installer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, webview2_client); }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, webview2_client); }
  static std::wstring setup_command(const wchar_t* arguments) {
    return quoted(windows_path(PELIKENT_INSTALLER)) + arguments;
  }
  static void register_webview2_runtime(const wchar_t* version) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, webview2_client, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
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
  EXPECT_TRUE(eventually([] { return !std::filesystem::exists(install_folder()); }));
  EXPECT_FALSE(std::filesystem::exists(shortcut()));
  EXPECT_FALSE(registry_text(HKEY_CURRENT_USER, uninstall_key, L"DisplayName"));
}

// --- the WebView2 Runtime check -------------------------------------------------------

struct Window {
  HWND handle = nullptr;
  std::vector<std::string> texts;  // of its static controls
};

struct Search {
  DWORD process = 0;
  HWND found = nullptr;
};

BOOL CALLBACK find_visible_dialog(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  if (process == search->process && std::wstring(name) == L"#32770" && IsWindowVisible(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK collect_static_texts(HWND child, LPARAM data) {
  wchar_t name[16] = {};
  GetClassNameW(child, name, 16);
  if (std::wstring(name) == L"Static") {
    wchar_t text[2048] = {};
    GetWindowTextW(child, text, 2048);
    if (text[0]) reinterpret_cast<Window*>(data)->texts.push_back(utf8_from_wide(text));
  }
  return TRUE;
}

// The first dialog window the process shows (the warning, or the wizard).
std::optional<Window> first_dialog(DWORD process) {
  Search search{process, nullptr};
  if (!eventually([&] {
        EnumWindows(find_visible_dialog, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
      }))
    return std::nullopt;
  Sleep(100);  // its controls are filled in right after it shows
  Window window{search.found, {}};
  EnumChildWindows(search.found, collect_static_texts, reinterpret_cast<LPARAM>(&window));
  return window;
}

bool mentions_webview2(const Window& window) {
  for (const auto& text : window.texts)
    if (text.find("WebView2") != std::string::npos) return true;
  return false;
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
