// A file written whole under a temporary name of its own, then moved to its
// real name in one step. A write that fails (no space, an I/O error) never
// leaves a broken file under a name the user sees: the temporary file is
// removed, and the real name either holds the whole file or nothing new.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "files/files.hpp"

namespace pelikent::commands {

using files::FileAccess;

enum class PlaceOutcome { placed, name_taken };

class StagedFile {
 public:
  // Creates a fresh temporary file in `folder` exclusively (never through a
  // link, never an existing file), writes all bytes and flushes them to the
  // disk. `shown_as` names the file in the failure text (the name the user
  // asked for, not the temporary one).
  static std::expected<StagedFile, std::string> write(const std::filesystem::path& folder, std::string_view bytes,
                                                      const std::filesystem::path& shown_as,
                                                      FileAccess access = FileAccess::usual);

  // The same temporary file, left open for bytes that come in pieces
  // (append, then commit). Fails with the system's error number.
  static std::expected<StagedFile, int> open(const std::filesystem::path& folder,
                                             FileAccess access = FileAccess::usual);
  // Writes the bytes at the end of the file. After a failure nothing more
  // is written; commit tells it.
  void append(std::string_view bytes);
  // Flushes everything to the disk and closes the file: the system's error
  // number of the first failure since open, or 0.
  int commit();
  // "dosya yazılamadı: <the error's text> (<shown_as>)".
  static std::string failure_text(int error, const std::filesystem::path& shown_as);

  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  // A file never placed is removed.
  ~StagedFile();

  // Gives the file the name `target` (in the same folder) unless something
  // has that name: then nothing changes and the outcome says so.
  std::expected<PlaceOutcome, std::string> place_without_replacing(const std::filesystem::path& target);
  // Gives the file the name `target`, replacing what had it in one step: a
  // reader sees the old file or the new one, never a part. A link of that
  // name is replaced itself, never followed.
  std::expected<void, std::string> place_replacing(const std::filesystem::path& target);

  const std::filesystem::path& temporary_path() const { return temporary_; }

 private:
  explicit StagedFile(std::filesystem::path temporary, int fd = -1) : temporary_(std::move(temporary)), fd_(fd) {}
  std::filesystem::path temporary_;  // empty once placed (or moved from)
  int fd_ = -1;                      // open until commit
  int error_ = 0;                    // the first failure of an append
};

// "dosya yazılamadı: <reason> (<path>)", the text every failed write gives.
std::string write_failure_text(std::string_view reason, const std::filesystem::path& path);

}  // namespace pelikent::commands
