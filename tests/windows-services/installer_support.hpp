// What the installers' tests share: Windows' own folders and registry, an
// executable's version block, a shortcut's target, the dialogs a process
// shows, and waiting on a program under Wine.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <msi.h>
#include <msiquery.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "backends/windows/wide_text.hpp"
#include "test_support.hpp"

namespace pelikent::windows::installer_testing {

inline const wchar_t* const uninstall_root = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
inline const wchar_t* const uninstall_key =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\com.pelikent.desktop";
inline const wchar_t* const webview2_client =
    L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

inline std::filesystem::path known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  SHGetKnownFolderPath(id, 0, nullptr, &path);
  std::filesystem::path result = path ? path : L"";
  CoTaskMemFree(path);
  return result;
}

inline std::filesystem::path install_folder() {
  return known_folder(FOLDERID_LocalAppData) / L"Programs" / L"Pelikent";
}
inline std::filesystem::path shortcut() { return known_folder(FOLDERID_Programs) / L"Pelikent.lnk"; }

inline std::optional<std::wstring> registry_text(HKEY root, const wchar_t* key, const wchar_t* name) {
  wchar_t value[2048] = {};
  DWORD size = sizeof value;
  if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) return std::nullopt;
  return std::wstring(value);
}

inline std::optional<DWORD> registry_number(HKEY root, const wchar_t* key, const wchar_t* name) {
  DWORD value = 0, size = sizeof value;
  if (RegGetValueW(root, key, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) return std::nullopt;
  return value;
}

// A string of the executable's version block ("CompanyName"…).
inline std::wstring version_string(const std::filesystem::path& file, const wchar_t* name,
                                   const wchar_t* block_name = L"000004b0") {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  std::vector<std::uint8_t> block(size);
  if (!size || !GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return L"";
  wchar_t* value = nullptr;
  UINT length = 0;
  const std::wstring path = std::wstring(L"\\StringFileInfo\\") + block_name + L"\\" + name;
  if (!VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || !value) return L"";
  return value;
}

// The fixed part's file version, "a.b.c.d".
inline std::wstring fixed_file_version(const std::filesystem::path& file) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  std::vector<std::uint8_t> block(size);
  if (!size || !GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return L"";
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed) return L"";
  return std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(fixed->dwFileVersionMS)) +
         L"." + std::to_wstring(HIWORD(fixed->dwFileVersionLS)) + L"." +
         std::to_wstring(LOWORD(fixed->dwFileVersionLS));
}

// The first column of the first row a query of a Windows Installer package gives.
inline std::optional<std::wstring> msi_query(const std::filesystem::path& package, const wchar_t* query) {
  MSIHANDLE database = 0, view = 0, record = 0;
  std::optional<std::wstring> result;
  if (MsiOpenDatabaseW(package.c_str(), MSIDBOPEN_READONLY, &database) != ERROR_SUCCESS) return result;
  if (MsiDatabaseOpenViewW(database, query, &view) == ERROR_SUCCESS && MsiViewExecute(view, 0) == ERROR_SUCCESS &&
      MsiViewFetch(view, &record) == ERROR_SUCCESS) {
    wchar_t value[1024] = {};
    DWORD size = 1024;
    if (MsiRecordGetStringW(record, 1, value, &size) == ERROR_SUCCESS) result = value;
  }
  if (record) MsiCloseHandle(record);
  if (view) MsiCloseHandle(view);
  MsiCloseHandle(database);
  return result;
}

inline std::wstring shortcut_target(const std::filesystem::path& link) {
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

// The MSI's upgrade code: every version is this one product.
inline const wchar_t* const upgrade_code = L"{C403F2D2-6A07-4D8B-A6FF-B6F402D043F5}";

// Where the MSI installs.
inline std::filesystem::path program_folder() { return known_folder(FOLDERID_ProgramFilesX64) / L"Pelikent"; }

// Windows puts a per-machine package's shortcut into every user's Start
// menu; Wine 8's msi puts it into the installing user's.
inline std::filesystem::path msi_shortcut() {
  const auto common = known_folder(FOLDERID_CommonPrograms) / L"Pelikent.lnk";
  return std::filesystem::exists(common) ? common : known_folder(FOLDERID_Programs) / L"Pelikent.lnk";
}

// The installed products of the upgrade code.
inline std::vector<std::wstring> installed_products() {
  std::vector<std::wstring> products;
  wchar_t product[39];
  for (DWORD index = 0; MsiEnumRelatedProductsW(upgrade_code, 0, index, product) == ERROR_SUCCESS; ++index)
    products.emplace_back(product);
  return products;
}

inline std::wstring entry_key(const std::wstring& product) { return std::wstring(uninstall_root) + L"\\" + product; }

inline bool same_bytes(const std::filesystem::path& a, const std::filesystem::path& b) {
  const auto left = testing::read_file(a), right = testing::read_file(b);
  return left && right && *left == *right;
}

// Until the condition holds, or the bound (a program under Wine) has passed.
template <class Condition>
inline bool eventually(Condition condition) {
  for (int round = 0; round < 2400; ++round) {
    if (condition()) return true;
    Sleep(25);
  }
  return condition();
}

struct Window {
  HWND handle = nullptr;
  std::vector<std::string> texts;  // of its static controls
};

struct Search {
  DWORD process = 0;
  HWND found = nullptr;
};

inline BOOL CALLBACK find_visible_dialog(HWND window, LPARAM data) {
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

inline BOOL CALLBACK collect_static_texts(HWND child, LPARAM data) {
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
inline std::optional<Window> first_dialog(DWORD process) {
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

inline bool mentions_webview2(const Window& window) {
  for (const auto& text : window.texts)
    if (text.find("WebView2") != std::string::npos) return true;
  return false;
}

}  // namespace pelikent::windows::installer_testing
