// The listening socket of the navigation judge: a path socket in a folder
// that only the current user can enter, made for this run and removed with
// it. The folder is made in the user's runtime folder when that is the
// user's own, a real folder and closed to everyone else; otherwise in the
// temporary folder, where a folder of our own made exclusively is just as
// closed. Another user can then not even connect (an abstract socket, which
// has no permissions and whose name /proc/net/unix shows, let anyone in).
#pragma once

#include <string>

#include "platform/platform.hpp"

namespace pelikent::gtk {

class JudgeSocket {
 public:
  JudgeSocket() = default;
  ~JudgeSocket();
  JudgeSocket(const JudgeSocket&) = delete;
  JudgeSocket& operator=(const JudgeSocket&) = delete;

  // Makes the folder and listens; non-blocking, close-on-exec.
  platform::Result<> open();
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string folder_;
  std::string path_;
};

// Whether `folder` is a folder (no link) of the current user that nobody
// else may enter, read or write.
bool is_private_folder(const std::string& folder);

}  // namespace pelikent::gtk
