#include "core/commands/file_writing.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>

#ifdef _WIN32
#include <io.h>

#include "files/windows/windows_files.hpp"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace pelikent::commands {
namespace {

int open_new(const std::filesystem::path& path, FileAccess access) {
#ifdef _WIN32
  (void)access;  // the folder decides who may read
  return windows_files::create_new(path);
#else
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                access == FileAccess::owner_only ? 0600 : 0666);
#endif
}

int write_all_and_close(int fd, std::string_view bytes) {
  int error = 0;
  for (std::size_t done = 0; done < bytes.size();) {
#ifdef _WIN32
    const auto written = _write(fd, bytes.data() + done, static_cast<unsigned>(std::min<std::size_t>(bytes.size() - done, 1u << 30)));
#else
    const auto written = ::write(fd, bytes.data() + done, bytes.size() - done);
#endif
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error = written < 0 && errno ? errno : ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(written);
  }
#ifdef _WIN32
  if (_close(fd) != 0 && error == 0) error = errno ? errno : EIO;
#else
  if (::close(fd) != 0 && error == 0) error = errno ? errno : EIO;
#endif
  return error;
}

}  // namespace

platform::Result<> write_whole_file(const std::filesystem::path& path, std::string_view bytes, FileAccess access) {
  auto staged = StagedFile::write(path.parent_path(), bytes, path, access);
  if (!staged) return platform::failure(std::move(staged.error()));
  if (auto placed = staged->place_replacing(path); !placed) return platform::failure(std::move(placed.error()));
  return {};
}

std::expected<void, NewFileError> write_new_file(const std::filesystem::path& path, std::string_view bytes,
                                                 FileAccess access) {
  errno = 0;
  const int fd = open_new(path, access);
  if (fd < 0) {
    const int error = errno ? errno : EIO;
    // A link of that name (dangling or not) is a taken name too.
    const bool taken = error == EEXIST || error == ELOOP;
    return std::unexpected(NewFileError{taken, write_failure_text(std::generic_category().message(error), path)});
  }
  if (const int error = write_all_and_close(fd, bytes)) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return std::unexpected(NewFileError{false, write_failure_text(std::generic_category().message(error), path)});
  }
  return {};
}

}  // namespace pelikent::commands
