// A Downloads folder of a test's (or a bench's) own.
#pragma once

#include <filesystem>
#include <string>

#include <windows.h>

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
  HKEY key_ = nullptr;
  bool had_value_ = false;
  DWORD saved_type_ = 0, saved_size_ = 0;
  wchar_t saved_[1024] = {};
};

}  // namespace pelikent::windows_tests
