#include "core/commands/documents.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "codecs/ascii.hpp"
#include "codecs/base64_payload.hpp"
#include "core/commands/command_table.hpp"
#include "core/commands/replies.hpp"
#include "core/commands/file_names.hpp"
#include "core/commands/file_writing.hpp"
#include "core/commands/private_folder.hpp"
#include "codecs/utf8_paths.hpp"
#include "core/user_texts.hpp"

namespace pelikent::commands {
namespace {

constexpr std::string_view undecodable_prefix = user_texts::document_undecodable;
constexpr std::string_view refused_type_prefix = user_texts::document_type_refused;
constexpr std::string_view no_type_prefix = user_texts::document_without_type;

// Types a viewer only shows. No .html or .svg (they run scripts), no office
// formats (macros), no programs or scripts of any kind.
constexpr std::array<std::string_view, 7> openable_extensions = {".pdf", ".png",  ".jpg", ".jpeg",
                                                                 ".gif", ".webp", ".txt"};

}  // namespace

bool opens_with_default_application(std::string_view file_name) {
  const std::string extension = ascii_lower(split_stem_extension(file_name).extension);
  return std::find(openable_extensions.begin(), openable_extensions.end(), extension) != openable_extensions.end();
}

platform::Result<> judge_document_type(std::string_view document) {
  if (opens_with_default_application(document)) return {};
  const auto extension = split_stem_extension(document).extension;
  if (extension.empty()) return platform::failure(std::string(no_type_prefix) + std::string(document));
  return platform::failure(std::string(refused_type_prefix) + std::string(extension));
}

std::string_view document_undecodable_prefix() { return undecodable_prefix; }

platform::Result<> open_document(platform::App& app, std::string_view name, std::span<char> data_base64) {
  auto size = codecs::decode_base64_payload_in_place(data_base64);
  if (!size) return platform::failure(std::string(undecodable_prefix) + size.error());
  const std::string_view bytes(data_base64.data(), *size);
  const std::string document = clean_file_name(name, document_fallback_name);
  // Judged before anything is written: a refused type leaves no file.
  if (auto allowed = judge_document_type(document); !allowed) return allowed;
  const auto folder = app.documents_folder();
  if (auto made = make_private_folder(folder); !made) return made;
  // Under the name the page gave, which the viewer shows. Written as a new
  // file readable by the user alone and moved onto the name in one step: a
  // link or another user's file of that name is replaced, never written
  // through or reused.
  const auto path = folder / codecs::path_from_utf8(document);
  if (auto written = write_whole_file(path, bytes, FileAccess::owner_only); !written) return written;
  return app.open_with_default(codecs::utf8_from_path(path));
}

void remove_old_documents(platform::App& app, std::filesystem::file_time_type now) {
  remove_files_older_than(app.documents_folder(), now - document_lifetime);
}

platform::Reply run_open_document(platform::App& app, std::string& args_json) {
  return with_name_and_data("open_document", args_json, [&](std::string_view name, std::span<char> data) {
    return null_or_failure(open_document(app, name, data));
  });
}

}  // namespace pelikent::commands
