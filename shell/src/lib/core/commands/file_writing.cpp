#include "core/commands/file_writing.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#ifdef _WIN32
// The file API of kernel32 only (no window header): msvcrt's "wbx" mode is
// not exclusive, and its narrow functions would pass names through the
// system's code page.
#include <windef.h>
#include <winbase.h>
#include <winnls.h>
#include <stringapiset.h>
#endif

#include "core/commands/utf8_paths.hpp"

namespace pelikent::commands {
namespace {

constexpr std::string_view error_prefix = "dosya yazılamadı: ";

#ifdef _WIN32

// The system's text for the error, in the user's language, as UTF-8.
std::string system_text(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring wide = length ? std::wstring(buffer, length) : std::wstring();
  if (buffer) LocalFree(buffer);
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ' || wide.back() == L'.'))
    wide.pop_back();
  if (wide.empty()) return "Windows error " + std::to_string(error);
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                       nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
  return text;
}

std::string error_text(DWORD error, const std::filesystem::path& path) {
  return std::string(error_prefix) + system_text(error) + " (" + utf8_from_path(path) + ")";
}

struct Written {
  DWORD error = 0;  // ERROR_SUCCESS when every byte is on disk
  bool already_exists = false;
};

// CREATE_NEW fails on any existing entry of that name (a file, a folder, a
// link), and the check and the creation are one step of the file system.
Written write_file(const std::filesystem::path& path, std::string_view bytes, bool exclusive) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, exclusive ? CREATE_NEW : CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return {error, error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS};
  }
  DWORD error = ERROR_SUCCESS;
  for (std::size_t at = 0; at < bytes.size();) {
    constexpr std::size_t chunk = std::size_t{1} << 30;
    const DWORD want = static_cast<DWORD>(std::min(chunk, bytes.size() - at));
    DWORD done = 0;
    if (!WriteFile(file, bytes.data() + at, want, &done, nullptr) || done == 0) {
      error = GetLastError();
      if (error == ERROR_SUCCESS) error = ERROR_WRITE_FAULT;
      break;
    }
    at += done;
  }
  if (!CloseHandle(file) && error == ERROR_SUCCESS) error = GetLastError();
  return {error, false};
}

#else

std::string error_text(int error, const std::filesystem::path& path) {
  return std::string(error_prefix) + std::generic_category().message(error) + " (" + utf8_from_path(path) + ")";
}

struct Written {
  int error = 0;  // 0 when every byte is on disk
  bool already_exists = false;
};

// "x": O_EXCL, which also refuses a dangling symbolic link of that name.
Written write_file(const std::filesystem::path& path, std::string_view bytes, bool exclusive) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), exclusive ? "wbx" : "wb");
  if (!file) {
    const int error = errno ? errno : EIO;
    return {error, error == EEXIST};
  }
  int error = 0;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) error = errno ? errno : EIO;
  if (std::fclose(file) != 0 && error == 0) error = errno ? errno : EIO;
  return {error, false};
}

#endif

}  // namespace

platform::Result<> write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  const Written written = write_file(path, bytes, false);
  if (written.error) return platform::failure(error_text(written.error, path));
  return {};
}

std::expected<void, NewFileError> write_new_file(const std::filesystem::path& path, std::string_view bytes) {
  const Written written = write_file(path, bytes, true);
  if (written.error) return std::unexpected(NewFileError{written.already_exists, error_text(written.error, path)});
  return {};
}

}  // namespace pelikent::commands
