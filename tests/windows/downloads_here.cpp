#include "downloads_here.hpp"

namespace pelikent::windows_tests {

DownloadsHere::DownloadsHere(const std::string& name) {
  folder_ = std::filesystem::temp_directory_path() /
            (name + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64()));
  std::filesystem::create_directories(folder_);
  redirect_.emplace(folder_);
}

DownloadsHere::~DownloadsHere() {
  // The known folder put back first, then its stand-in removed.
  redirect_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace pelikent::windows_tests
