#include "core/commands/staged_file.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <io.h>
// kernel32 only (no window header).
#include <windef.h>
#include <winbase.h>

#include "files/windows/windows_files.hpp"
#else
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "codecs/utf8_paths.hpp"

namespace pelikent::commands {
namespace {

// Temporary names: hidden, recognisable, and never guessed in advance.
std::filesystem::path temporary_name() {
  static std::atomic<unsigned long long> counter{0};
  static const unsigned long long seed = [] {
    std::random_device random;
    return (static_cast<unsigned long long>(random()) << 32) ^ random();
  }();
  const unsigned long long value = seed ^ (counter.fetch_add(1) * 0x9e3779b97f4a7c15ULL);
  char text[40];
  std::snprintf(text, sizeof text, ".pelikent-%016llx.part", value);
  return text;
}

std::string errno_text(int error) { return std::generic_category().message(error); }

#ifdef _WIN32

int open_exclusive(const std::filesystem::path& path, FileAccess) {
  // The folder decides who may read (Windows has no mode bits for others).
  return windows_files::create_new(path);
}
int flush_to_disk(int fd) { return _commit(fd); }
int write_some(int fd, const char* data, std::size_t size) {
  const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
  return _write(fd, data, chunk);
}
int close_file(int fd) { return _close(fd); }
void remove_file(const std::filesystem::path& path) { DeleteFileW(path.c_str()); }

std::string windows_error_text(DWORD error) { return windows_files::error_text(error); }

#else

int open_exclusive(const std::filesystem::path& path, FileAccess access) {
  const mode_t mode = access == FileAccess::owner_only ? 0600 : 0666;
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}
int flush_to_disk(int fd) { return ::fsync(fd); }
ssize_t write_some(int fd, const char* data, std::size_t size) { return ::write(fd, data, size); }
int close_file(int fd) { return ::close(fd); }
void remove_file(const std::filesystem::path& path) { ::unlink(path.c_str()); }

#endif

// Writes everything: the errno of the first failure, or 0.
int write_all(int fd, std::string_view bytes) {
  const char* at = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const auto written = write_some(fd, at, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno ? errno : EIO;
    }
    if (written == 0) return ENOSPC;
    at += written;
    left -= static_cast<std::size_t>(written);
  }
  return 0;
}

// Flushes and closes; the errno of the first failure, or `error`.
int flush_close(int fd, int error) {
  if (error == 0 && flush_to_disk(fd) != 0) error = errno ? errno : EIO;
  // A delayed write error (quota, NFS) shows only at close.
  if (close_file(fd) != 0 && error == 0) error = errno ? errno : EIO;
  return error;
}

}  // namespace

std::string write_failure_text(std::string_view reason, const std::filesystem::path& path) {
  return "dosya yazılamadı: " + std::string(reason) + " (" + codecs::utf8_from_path(path) + ")";
}

std::expected<StagedFile, int> StagedFile::open(const std::filesystem::path& folder, FileAccess access) {
  for (int attempt = 0;; ++attempt) {
    std::filesystem::path temporary = folder / temporary_name();
    errno = 0;
    const int fd = open_exclusive(temporary, access);
    if (fd < 0) {
      const int error = errno ? errno : EIO;
      // Another writer's temporary file of that very name: draw again.
      if (error == EEXIST && attempt < 16) continue;
      return std::unexpected(error);
    }
    return StagedFile(std::move(temporary), fd);
  }
}

void StagedFile::append(std::string_view bytes) {
  if (fd_ < 0 || error_ != 0) return;
  error_ = write_all(fd_, bytes);
}

int StagedFile::commit() {
  if (fd_ < 0) return error_ != 0 ? error_ : EBADF;
  const int error = flush_close(fd_, error_);
  fd_ = -1;
  error_ = error;
  return error;
}

std::string StagedFile::failure_text(int error, const std::filesystem::path& shown_as) {
  return write_failure_text(errno_text(error), shown_as);
}

std::expected<StagedFile, std::string> StagedFile::write(const std::filesystem::path& folder, std::string_view bytes,
                                                         const std::filesystem::path& shown_as, FileAccess access) {
  auto staged = open(folder, access);
  if (!staged) return std::unexpected(failure_text(staged.error(), shown_as));
  staged->append(bytes);
  if (const int error = staged->commit()) return std::unexpected(failure_text(error, shown_as));
  return std::move(*staged);
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : temporary_(std::move(other.temporary_)), fd_(other.fd_), error_(other.error_) {
  other.temporary_.clear();
  other.fd_ = -1;
}

StagedFile::~StagedFile() {
  if (fd_ >= 0) close_file(fd_);
  if (!temporary_.empty()) remove_file(temporary_);
}

std::expected<PlaceOutcome, std::string> StagedFile::place_without_replacing(const std::filesystem::path& target) {
#ifdef _WIN32
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
  if (MoveFileExW(temporary_.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
    temporary_.clear();
    return PlaceOutcome::placed;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return PlaceOutcome::name_taken;
  return std::unexpected(write_failure_text(windows_error_text(error), target));
#else
  if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    temporary_.clear();
    return PlaceOutcome::placed;
  }
  int error = errno;
  if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
    // A file system without the flag: a hard link is made only under a free
    // name, then the temporary name goes.
    if (::link(temporary_.c_str(), target.c_str()) == 0) {
      ::unlink(temporary_.c_str());
      temporary_.clear();
      return PlaceOutcome::placed;
    }
    error = errno;
  }
  if (error == EEXIST) return PlaceOutcome::name_taken;
  return std::unexpected(write_failure_text(errno_text(error), target));
#endif
}

std::expected<void, std::string> StagedFile::place_replacing(const std::filesystem::path& target) {
#ifdef _WIN32
  if (!MoveFileExW(temporary_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return std::unexpected(write_failure_text(windows_error_text(GetLastError()), target));
#else
  if (::rename(temporary_.c_str(), target.c_str()) != 0) return std::unexpected(write_failure_text(errno_text(errno), target));
#endif
  temporary_.clear();
  return {};
}

}  // namespace pelikent::commands
