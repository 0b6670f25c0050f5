#include "core/commands/staged_file.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#include "codecs/utf8_paths.hpp"
#include "core/user_texts.hpp"
#include "files/files.hpp"

namespace pelikent::commands {
namespace {

// Temporary names: hidden, recognisable, and never guessed in advance.
std::filesystem::path temporary_name() {
  static std::atomic<unsigned long long> counter{0};
  static const unsigned long long seed = [] {
    std::random_device random;
    return (static_cast<unsigned long long>(random()) << 32) ^ random();
  }();
  const unsigned long long value = seed ^ (counter.fetch_add(1) * 0x9e3779b97f4a7c15ULL);
  char text[40];
  std::snprintf(text, sizeof text, ".pelikent-%016llx.part", value);
  return text;
}

// Writes everything: the errno of the first failure, or 0.
int write_all(int fd, std::string_view bytes) {
  const char* at = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const auto written = files::write_some(fd, at, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno ? errno : EIO;
    }
    if (written == 0) return ENOSPC;
    at += written;
    left -= static_cast<std::size_t>(written);
  }
  return 0;
}

// Flushes and closes; the errno of the first failure, or `error`.
int flush_close(int fd, int error) {
  if (error == 0 && files::flush_to_disk(fd) != 0) error = errno ? errno : EIO;
  // A delayed write error (quota, NFS) shows only at close.
  if (files::close_file(fd) != 0 && error == 0) error = errno ? errno : EIO;
  return error;
}

}  // namespace

std::string write_failure_text(std::string_view reason, const std::filesystem::path& path) {
  return std::string(user_texts::file_not_written) + std::string(reason) + " (" + codecs::utf8_from_path(path) + ")";
}

std::expected<StagedFile, int> StagedFile::open(const std::filesystem::path& folder, FileAccess access) {
  for (int attempt = 0;; ++attempt) {
    std::filesystem::path temporary = folder / temporary_name();
    errno = 0;
    const int fd = files::create_new(temporary, access);
    if (fd < 0) {
      const int error = errno ? errno : EIO;
      // Another writer's temporary file of that very name: draw again.
      if (error == EEXIST && attempt < 16) continue;
      return std::unexpected(error);
    }
    return StagedFile(std::move(temporary), fd);
  }
}

void StagedFile::append(std::string_view bytes) {
  if (fd_ < 0 || error_ != 0) return;
  error_ = write_all(fd_, bytes);
}

int StagedFile::commit() {
  if (fd_ < 0) return error_ != 0 ? error_ : EBADF;
  const int error = flush_close(fd_, error_);
  fd_ = -1;
  error_ = error;
  return error;
}

std::string StagedFile::failure_text(int error, const std::filesystem::path& shown_as) {
  return write_failure_text(files::error_text(error), shown_as);
}

std::expected<StagedFile, std::string> StagedFile::write(const std::filesystem::path& folder, std::string_view bytes,
                                                         const std::filesystem::path& shown_as, FileAccess access) {
  auto staged = open(folder, access);
  if (!staged) return std::unexpected(failure_text(staged.error(), shown_as));
  staged->append(bytes);
  if (const int error = staged->commit()) return std::unexpected(failure_text(error, shown_as));
  return std::move(*staged);
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : temporary_(std::move(other.temporary_)), fd_(other.fd_), error_(other.error_) {
  other.temporary_.clear();
  other.fd_ = -1;
}

StagedFile::~StagedFile() {
  if (fd_ >= 0) files::close_file(fd_);
  if (!temporary_.empty()) files::remove_file(temporary_);
}

std::expected<PlaceOutcome, std::string> StagedFile::place_without_replacing(const std::filesystem::path& target) {
  auto moved = files::move_without_replacing(temporary_, target);
  if (!moved) return std::unexpected(write_failure_text(moved.error(), target));
  if (*moved == files::MoveOutcome::name_taken) return PlaceOutcome::name_taken;
  temporary_.clear();
  return PlaceOutcome::placed;
}

std::expected<void, std::string> StagedFile::place_replacing(const std::filesystem::path& target) {
  if (auto moved = files::move_replacing(temporary_, target); !moved)
    return std::unexpected(write_failure_text(moved.error(), target));
  temporary_.clear();
  return {};
}

}  // namespace pelikent::commands
