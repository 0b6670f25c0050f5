#include "core/commands/private_folder.hpp"

#include <cerrno>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "codecs/utf8_paths.hpp"
#include "files/windows/private_folder.hpp"

namespace pelikent::commands {
namespace {

platform::Result<> unusable(const std::string& reason, const std::filesystem::path& folder) {
  return platform::failure("belge klasörü kullanılamıyor: " + reason + " (" + codecs::utf8_from_path(folder) + ")");
}

}  // namespace

platform::Result<> make_private_folder(const std::filesystem::path& folder) {
  std::error_code error;
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), error);
  if (error) return unusable(error.message(), folder);
#ifdef _WIN32
  if (auto made = windows_files::make_user_only_folder(folder); !made) return unusable(made.error(), folder);
  return {};
#else
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return unusable(std::generic_category().message(errno), folder);
  // Opened without following a link: what is checked is what is used.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int reason = errno;
    return unusable(reason == ELOOP || reason == ENOTDIR ? "not a folder of its own"
                                                         : std::generic_category().message(reason),
                    folder);
  }
  struct stat info {};
  platform::Result<> outcome;
  if (::fstat(fd, &info) != 0)
    outcome = unusable(std::generic_category().message(errno), folder);
  else if (info.st_uid != ::geteuid())
    outcome = unusable("another user's folder", folder);
  else if ((info.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)
    outcome = unusable(std::generic_category().message(errno), folder);
  ::close(fd);
  return outcome;
#endif
}

void remove_files_older_than(const std::filesystem::path& folder, std::filesystem::file_time_type cutoff) {
  std::error_code error;
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, error))) return;
  for (auto entry = std::filesystem::directory_iterator(folder, error);
       !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    std::error_code ignored;
    const auto status = entry->symlink_status(ignored);
    // A link is never followed: it goes whatever it points at.
    const bool old = std::filesystem::is_symlink(status) ||
                     (std::filesystem::is_regular_file(status) && entry->last_write_time(ignored) < cutoff);
    if (old) std::filesystem::remove(entry->path(), ignored);
  }
}

}  // namespace pelikent::commands
