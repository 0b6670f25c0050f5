#include "files/files.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "files/user_texts.hpp"

namespace pelikent::files {

int create_new(const std::filesystem::path& path, FileAccess access) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                access == FileAccess::owner_only ? 0600 : 0666);
}

long long write_some(int fd, const char* data, std::size_t size) { return ::write(fd, data, size); }

int flush_to_disk(int fd) { return ::fsync(fd); }

int close_file(int fd) { return ::close(fd); }

void remove_file(const std::filesystem::path& path) { ::unlink(path.c_str()); }

std::expected<MoveOutcome, std::string> move_without_replacing(const std::filesystem::path& from,
                                                               const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return MoveOutcome::moved;
  int error = errno;
  if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
    // A file system without the flag: a hard link is made only under a free
    // name, then the old name goes.
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return MoveOutcome::moved;
    }
    error = errno;
  }
  if (error == EEXIST) return MoveOutcome::name_taken;
  return std::unexpected(error_text(error));
}

std::expected<void, std::string> move_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(error_text(errno));
  return {};
}

std::expected<void, std::string> make_private_folder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(error_text(errno));
  // Opened without following a link: what is checked is what is used.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int reason = errno;
    return std::unexpected(reason == ELOOP || reason == ENOTDIR ? std::string(user_texts::folder_not_its_own)
                                                                : error_text(reason));
  }
  struct stat info {};
  std::expected<void, std::string> outcome;
  if (::fstat(fd, &info) != 0)
    outcome = std::unexpected(error_text(errno));
  else if (info.st_uid != ::geteuid())
    outcome = std::unexpected(std::string(user_texts::folder_of_another_user));
  else if ((info.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)
    outcome = std::unexpected(error_text(errno));
  ::close(fd);
  return outcome;
}

unsigned long process_id() { return static_cast<unsigned long>(::getpid()); }

std::string error_text(int error) { return std::generic_category().message(error); }

std::string system_message(unsigned long code) { return error_text(static_cast<int>(code)); }

}  // namespace pelikent::files
