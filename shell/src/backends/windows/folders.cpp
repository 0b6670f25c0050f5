#include "backends/windows/folders.hpp"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "backends/windows/wide_text.hpp"

namespace pelikent::windows {
namespace {

bool is_folder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

constexpr const wchar_t* documents_folder_name = L"pelikent-belgeler";

}  // namespace

std::optional<std::filesystem::path> downloads_folder() {
  PWSTR folder = nullptr;
  // No KF_FLAG_CREATE: a folder the user has removed stays removed.
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_DEFAULT, nullptr, &folder);
  std::wstring path = SUCCEEDED(result) && folder ? std::wstring(folder) : std::wstring();
  CoTaskMemFree(folder);
  if (path.empty() || !is_folder(path)) return std::nullopt;
  return std::filesystem::path(path);
}

std::filesystem::path temp_folder() {
  wchar_t buffer[MAX_PATH + 2];
  DWORD length = GetTempPathW(MAX_PATH + 2, buffer);
  std::wstring path;
  if (length > MAX_PATH + 1) {  // a longer TMP: ask again with room for it
    path.resize(length);
    length = GetTempPathW(length, path.data());
    path.resize(length);
  } else {
    path.assign(buffer, length);
  }
  // "C:\Users\ayse\AppData\Local\Temp\" names the folder; the separator at
  // the end would only double in paths built on it.
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return std::filesystem::path(path);
}

std::filesystem::path documents_folder(std::string_view identifier) {
  PWSTR local = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &local);
  std::wstring path = SUCCEEDED(result) && local ? std::wstring(local) : std::wstring();
  CoTaskMemFree(local);
  if (path.empty()) return temp_folder() / documents_folder_name;
  return std::filesystem::path(path) / wide_from_utf8(identifier) / documents_folder_name;
}

}  // namespace pelikent::windows
