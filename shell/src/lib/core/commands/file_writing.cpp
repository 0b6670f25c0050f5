#include "core/commands/file_writing.hpp"

#include <cerrno>

#include "files/files.hpp"

namespace pelikent::commands {
namespace {

int write_all_and_close(int fd, std::string_view bytes) {
  int error = 0;
  for (std::size_t done = 0; done < bytes.size();) {
    const auto written = files::write_some(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error = written < 0 && errno ? errno : ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(written);
  }
  if (files::close_file(fd) != 0 && error == 0) error = errno ? errno : EIO;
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
  const int fd = files::create_new(path, access);
  if (fd < 0) {
    const int error = errno ? errno : EIO;
    // A link of that name (dangling or not) is a taken name too.
    const bool taken = error == EEXIST || error == ELOOP;
    return std::unexpected(NewFileError{taken, write_failure_text(files::error_text(error), path)});
  }
  if (const int error = write_all_and_close(fd, bytes)) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return std::unexpected(NewFileError{false, write_failure_text(files::error_text(error), path)});
  }
  return {};
}

}  // namespace pelikent::commands
