// The Downloads known folder of the prefix's user pointed at a folder of a
// test's (or a bench's) own while this lives, then put back as it was: its
// value in User Shell Folders, which the known folder is read from.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

namespace pelikent::testing {

class DownloadsRedirect {
 public:
  explicit DownloadsRedirect(const std::filesystem::path& folder) {
    RegCreateKeyExW(HKEY_CURRENT_USER, shell_folders, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
    DWORD size = sizeof saved_;
    had_value_ = RegQueryValueExW(key_, downloads_value, nullptr, &saved_type_, reinterpret_cast<BYTE*>(saved_),
                                  &size) == ERROR_SUCCESS;
    saved_size_ = size;
    const std::wstring path = folder.wstring();
    RegSetValueExW(key_, downloads_value, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
  }
  ~DownloadsRedirect() {
    if (had_value_)
      RegSetValueExW(key_, downloads_value, 0, saved_type_, reinterpret_cast<const BYTE*>(saved_), saved_size_);
    else
      RegDeleteValueW(key_, downloads_value);
    RegCloseKey(key_);
  }
  DownloadsRedirect(const DownloadsRedirect&) = delete;
  DownloadsRedirect& operator=(const DownloadsRedirect&) = delete;

 private:
  static constexpr const wchar_t* shell_folders =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  static constexpr const wchar_t* downloads_value = L"{374DE290-123F-4565-9164-39C4925E467B}";

  HKEY key_ = nullptr;
  bool had_value_ = false;
  DWORD saved_type_ = 0, saved_size_ = 0;
  wchar_t saved_[1024] = {};
};

}  // namespace pelikent::testing
