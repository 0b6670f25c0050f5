#include "core/commands/file_command_parts.hpp"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "codecs/base64_stream.hpp"
#include "codecs/json_argument_stream.hpp"
#include "codecs/utf8_paths.hpp"
#include "core/commands/documents.hpp"
#include "core/commands/downloads.hpp"
#include "core/commands/file_names.hpp"
#include "core/commands/private_folder.hpp"
#include "core/commands/record_limits.hpp"
#include "core/commands/replies.hpp"
#include "core/commands/staged_file.hpp"

namespace pelikent::commands {
namespace {

enum class FileCommand { save_download, open_document };

class FileCommandParts final : public platform::RecordConsumer {
 public:
  FileCommandParts(platform::App& app, FileCommand command)
      : app_(app),
        command_(command),
        arguments_({{"name", largest_name_text}}, "data", [this](std::span<char> text) { base64_.decode(text); }),
        base64_([this](std::string_view bytes) { write(bytes); }) {}

  void consume(std::string& text) override {
    arguments_.feed(text);
    // A record that fails whatever comes: its file can go now.
    if (arguments_.failed()) stop_writing();
  }

  std::size_t bytes_held() const override { return arguments_.bytes_held(); }

  // A record refused half-way is refused whatever follows: its first fault
  // is the answer (an argument error on `name`, which comes first).
  bool answered_early() const override { return arguments_.failed(); }

  platform::Reply finish(std::string& text) override {
    arguments_.finish(text);
    auto reply = command_ == FileCommand::save_download ? finish_save() : finish_open();
    stop_writing();
    return reply;
  }

 private:
  std::string_view name_of_command() const {
    return command_ == FileCommand::save_download ? "save_download" : "open_document";
  }

  void stop_writing() {
    writing_ = false;
    staged_.reset();
  }

  // The first bytes decoded: the file is begun where it will be placed.
  void begin() {
    begun_ = true;
    if (command_ == FileCommand::save_download) {
      folder_ = download_folder(app_);
      stage(FileAccess::usual);
      return;
    }
    // A document of a type that is refused is never written; with the name
    // still to come, it is staged and dropped at the end if refused.
    if (auto name = arguments_.kept_so_far("name")) {
      if (!judge_document_type(clean_file_name(*name, document_fallback_name))) {
        writing_ = false;
        return;
      }
    }
    folder_ = app_.documents_folder();
    if (auto made = make_private_folder(folder_); !made) {
      folder_failure_ = made.error();
      writing_ = false;
      return;
    }
    stage(FileAccess::owner_only);
  }

  void stage(FileAccess access) {
    auto staged = StagedFile::open(folder_, access);
    if (!staged) {
      stage_error_ = staged.error();
      writing_ = false;
      return;
    }
    staged_.emplace(std::move(*staged));
  }

  void write(std::string_view bytes) {
    if (!writing_) return;
    if (!begun_) begin();
    if (staged_) staged_->append(bytes);
  }

  // `name` and `data` as the whole record's reader gives them, in the
  // order of the argument list; then the Base64.
  std::optional<platform::Reply> argument_failure(std::string& name, std::string_view undecodable) {
    auto given = arguments_.kept_string("name");
    if (!given) return failed(codecs::argument_error(name_of_command(), "name", given.error()));
    if (auto data = arguments_.streamed_string(); !data)
      return failed(codecs::argument_error(name_of_command(), "data", data.error()));
    if (auto decoded = base64_.finish(); !decoded) return failed(std::string(undecodable) + decoded.error());
    name = std::move(*given);
    return std::nullopt;
  }

  // The error number of the staged file, once everything is in it.
  int committed() {
    if (!begun_ && writing_) begin();  // no bytes at all: an empty file
    if (stage_error_) return *stage_error_;
    return staged_ ? staged_->commit() : EIO;
  }

  platform::Reply finish_save() {
    std::string name;
    if (auto failure = argument_failure(name, download_undecodable_prefix())) return *failure;
    const std::string target = clean_file_name(name, download_fallback_name);
    platform::Result<std::filesystem::path> written = platform::failure(std::string());
    if (const int error = committed()) {
      written = platform::failure(StagedFile::failure_text(error, first_download_candidate(folder_, target)));
    } else {
      written = place_download_under_free_name(*staged_, folder_, target);
    }
    notify_download_result(app_, written ? std::optional(*written) : std::nullopt, written.has_value());
    if (!written) return failed(written.error());
    return platform::Reply{true, codecs::json_string_literal(codecs::utf8_from_path(written->filename()))};
  }

  platform::Reply finish_open() {
    std::string name;
    if (auto failure = argument_failure(name, document_undecodable_prefix())) return *failure;
    const std::string document = clean_file_name(name, document_fallback_name);
    if (auto allowed = judge_document_type(document); !allowed) return failed(allowed.error());
    if (!begun_ && writing_) begin();
    if (folder_failure_) return failed(*folder_failure_);
    const auto path = folder_ / codecs::path_from_utf8(document);
    if (const int error = committed()) return failed(StagedFile::failure_text(error, path));
    if (auto placed = staged_->place_replacing(path); !placed) return failed(placed.error());
    return null_or_failure(app_.open_with_default(codecs::utf8_from_path(path)));
  }

  platform::App& app_;
  FileCommand command_;
  codecs::ArgumentStream arguments_;
  codecs::Base64Stream base64_;
  bool writing_ = true;  // false: the rest is only read for the answer
  bool begun_ = false;
  std::filesystem::path folder_;
  std::optional<StagedFile> staged_;
  std::optional<int> stage_error_;
  std::optional<std::string> folder_failure_;
};

}  // namespace

std::unique_ptr<platform::RecordConsumer> open_file_command_parts(platform::App& app, std::string_view command) {
  if (command == "save_download") return std::make_unique<FileCommandParts>(app, FileCommand::save_download);
  if (command == "open_document") return std::make_unique<FileCommandParts>(app, FileCommand::open_document);
  return nullptr;
}

}  // namespace pelikent::commands
