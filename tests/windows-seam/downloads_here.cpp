#include "downloads_here.hpp"

namespace pelikent::windows_tests {

namespace {
constexpr const wchar_t* downloads_value = L"{374DE290-123F-4565-9164-39C4925E467B}";
}  // namespace

DownloadsHere::DownloadsHere(const std::string& name) {
  folder_ = std::filesystem::temp_directory_path() /
            (name + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64()));
  std::filesystem::create_directories(folder_);
  RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders", 0,
                  nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
  DWORD size = sizeof saved_;
  had_value_ = RegQueryValueExW(key_, downloads_value, nullptr, &saved_type_, reinterpret_cast<BYTE*>(saved_),
                                &size) == ERROR_SUCCESS;
  saved_size_ = size;
  const std::wstring path = folder_.wstring();
  RegSetValueExW(key_, downloads_value, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                 static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
}

DownloadsHere::~DownloadsHere() {
  if (had_value_)
    RegSetValueExW(key_, downloads_value, 0, saved_type_, reinterpret_cast<const BYTE*>(saved_), saved_size_);
  else
    RegDeleteValueW(key_, downloads_value);
  RegCloseKey(key_);
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace pelikent::windows_tests
