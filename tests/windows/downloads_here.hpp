// A Downloads folder of a test's (or a bench's) own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <windows.h>

// By its path: the bench built from this file has no include path to the
// windows layer's shared helpers.
#include "../windows/downloads_redirect.hpp"

namespace pelikent::windows_tests {

// The user's Downloads folder, moved into a fresh folder of its own while
// this lives (the known folder's value in User Shell Folders), then put back.
class DownloadsHere {
 public:
  explicit DownloadsHere(const std::string& name = "pelikent-downloads");
  ~DownloadsHere();
  DownloadsHere(const DownloadsHere&) = delete;
  DownloadsHere& operator=(const DownloadsHere&) = delete;
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  std::optional<testing::DownloadsRedirect> redirect_;
};

}  // namespace pelikent::windows_tests
