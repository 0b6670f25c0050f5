#include "judge_socket.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <glib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace pelikent::gtk {
namespace {

std::string errno_text(const char* what) { return std::string(what) + ": " + g_strerror(errno); }

// A folder of our own, made exclusively (mode 0700) inside `parent`.
std::string make_folder_in(const std::string& parent) {
  std::string pattern = parent + "/pelikent-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

}  // namespace

bool is_private_folder(const std::string& folder) {
  struct stat status {};
  if (lstat(folder.c_str(), &status) != 0) return false;
  return S_ISDIR(status.st_mode) && status.st_uid == geteuid() && (status.st_mode & 077) == 0;
}

platform::Result<> JudgeSocket::open() {
  constexpr std::size_t most_path = sizeof(sockaddr_un::sun_path) - 1;
  const std::string runtime = g_get_user_runtime_dir();
  // "/pelikent-XXXXXX/judge": 22 bytes beyond the parent.
  if (is_private_folder(runtime) && runtime.size() + 22 <= most_path) folder_ = make_folder_in(runtime);
  if (folder_.empty()) folder_ = make_folder_in(g_get_tmp_dir());
  if (folder_.empty()) return platform::failure(errno_text("no folder for the navigation channel"));
  path_ = folder_ + "/judge";
  if (path_.size() > most_path) return platform::failure("the navigation channel's path is too long: " + path_);

  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return platform::failure(errno_text("navigation channel socket"));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
  if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return platform::failure(errno_text("navigation channel bind"));
  // The folder keeps everyone else out; the socket itself too.
  (void)chmod(path_.c_str(), 0600);
  if (listen(fd_, 32) != 0) return platform::failure(errno_text("navigation channel listen"));
  return {};
}

JudgeSocket::~JudgeSocket() {
  if (fd_ >= 0) close(fd_);
  if (!path_.empty()) (void)unlink(path_.c_str());
  if (!folder_.empty()) (void)rmdir(folder_.c_str());
}

}  // namespace pelikent::gtk
