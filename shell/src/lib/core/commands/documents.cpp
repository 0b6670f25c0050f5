#include "core/commands/documents.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "core/codecs/ascii.hpp"
#include "core/codecs/base64_payload.hpp"
#include "core/commands/command_table.hpp"
#include "core/commands/replies.hpp"
#include "core/commands/file_names.hpp"
#include "core/commands/file_writing.hpp"
#include "core/codecs/utf8_paths.hpp"

namespace pelikent::commands {
namespace {

constexpr std::string_view undecodable_prefix = "belge çözülemedi: ";
constexpr std::string_view refused_type_prefix = "belge açılmadı: bu dosya türü açılmaz: ";
constexpr std::string_view no_type_prefix = "belge açılmadı: dosya türü yok: ";

// Types a viewer only shows. No .html or .svg (they run scripts), no office
// formats (macros), no programs or scripts of any kind.
constexpr std::array<std::string_view, 7> openable_extensions = {".pdf", ".png", ".jpg", ".jpeg",
                                                                 ".gif", ".webp", ".txt"};

}  // namespace

bool opens_with_default_application(std::string_view file_name) {
  const std::string extension = ascii_lower(split_stem_extension(file_name).extension);
  return std::find(openable_extensions.begin(), openable_extensions.end(), extension) != openable_extensions.end();
}

platform::Result<> open_document(platform::App& app, std::string_view name, std::string_view data_base64) {
  auto bytes = codecs::decode_base64_payload(data_base64);
  if (!bytes) return platform::failure(std::string(undecodable_prefix) + bytes.error());
  const std::string document = clean_file_name(name, document_fallback_name);
  const auto path = app.temp_folder() / codecs::path_from_utf8(document);
  if (auto written = write_whole_file(path, bytes->view()); !written) return written;
  if (!opens_with_default_application(document)) {
    const auto extension = split_stem_extension(document).extension;
    if (extension.empty()) return platform::failure(std::string(no_type_prefix) + document);
    return platform::failure(std::string(refused_type_prefix) + std::string(extension));
  }
  return app.open_with_default(codecs::utf8_from_path(path));
}

platform::Reply run_open_document(platform::App& app, std::string_view args_json) {
  return with_name_and_data("open_document", args_json, [&](std::string_view name, std::string_view data) {
    return null_or_failure(open_document(app, name, data));
  });
}

}  // namespace pelikent::commands
