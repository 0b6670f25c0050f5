// The Windows side of the file primitives, through kernel32 itself: msvcrt's
// own narrow functions would pass names through the system's code page, and
// its error texts are the code page's too.
#include "files/files.hpp"

// kernel32 only (no window header).
#include <windef.h>
#include <winbase.h>
#include <winnls.h>
#include <stringapiset.h>

#include <fcntl.h>
#include <io.h>
#include <process.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "codecs/wide_text.hpp"
#include "files/user_texts.hpp"
#include "files/windows/private_folder.hpp"

namespace pelikent::files {
namespace {

int errno_for(DWORD error) {
  switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY: return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    default: return EIO;
  }
}

}  // namespace

int create_new(const std::filesystem::path& path, FileAccess) {
  // CREATE_NEW fails on any existing entry of that name. Nobody else may
  // open the file while the shell writes it; the folder decides who may
  // read it afterwards (Windows has no mode bits for others).
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    errno = errno_for(GetLastError());
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(file);
    DeleteFileW(path.c_str());
    errno = EMFILE;
  }
  return fd;
}

long long write_some(int fd, const char* data, std::size_t size) {
  return _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}

int flush_to_disk(int fd) { return _commit(fd); }

int close_file(int fd) { return _close(fd); }

void remove_file(const std::filesystem::path& path) { DeleteFileW(path.c_str()); }

std::expected<MoveOutcome, std::string> move_without_replacing(const std::filesystem::path& from,
                                                               const std::filesystem::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return MoveOutcome::moved;
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return MoveOutcome::name_taken;
  return std::unexpected(windows::error_text(error));
}

std::expected<void, std::string> move_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return std::unexpected(windows::error_text(GetLastError()));
  return {};
}

std::expected<void, std::string> make_private_folder(const std::filesystem::path& folder) {
  return windows::make_user_only_folder(folder);
}

unsigned long process_id() { return static_cast<unsigned long>(_getpid()); }

std::string error_text(int error) { return std::generic_category().message(error); }

std::string system_message(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length ? std::wstring(buffer, length) : std::wstring();
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  return codecs::utf8_from_wide(text);
}

namespace windows {

std::string error_text(unsigned long error) {
  std::string text = system_message(error);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  if (!text.empty()) return text;
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lx", error);
  return std::string(user_texts::system_error) + code;
}

}  // namespace windows
}  // namespace pelikent::files
