#include "core/commands/file_writing.hpp"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "core/codecs/utf8_paths.hpp"

namespace pelikent::commands {
namespace {

std::string error_text(int error, const std::filesystem::path& path) {
  return "dosya yazılamadı: " + std::generic_category().message(error) + " (" + codecs::utf8_from_path(path) + ")";
}

std::FILE* open_file(const std::filesystem::path& path, bool exclusive) {
#ifdef _WIN32
  return _wfopen(path.c_str(), exclusive ? L"wbx" : L"wb");
#else
  return std::fopen(path.c_str(), exclusive ? "wbx" : "wb");
#endif
}

// Writes everything and closes; the errno of the first failure, or 0.
int write_and_close(std::FILE* file, std::string_view bytes) {
  int error = 0;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) error = errno ? errno : EIO;
  if (std::fclose(file) != 0 && error == 0) error = errno ? errno : EIO;
  return error;
}

}  // namespace

platform::Result<> write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  errno = 0;
  std::FILE* file = open_file(path, false);
  if (!file) return platform::failure(error_text(errno ? errno : EIO, path));
  if (const int error = write_and_close(file, bytes)) return platform::failure(error_text(error, path));
  return {};
}

std::expected<void, NewFileError> write_new_file(const std::filesystem::path& path, std::string_view bytes) {
  errno = 0;
  std::FILE* file = open_file(path, true);
  if (!file) {
    const int error = errno ? errno : EIO;
    return std::unexpected(NewFileError{error == EEXIST, error_text(error, path)});
  }
  if (const int error = write_and_close(file, bytes)) return std::unexpected(NewFileError{false, error_text(error, path)});
  return {};
}

}  // namespace pelikent::commands
