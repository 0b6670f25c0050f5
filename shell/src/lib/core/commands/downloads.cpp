#include "core/commands/downloads.hpp"

#include <system_error>
#include <type_traits>
#include <variant>

#include "codecs/base64_payload.hpp"
#include "core/commands/command_table.hpp"
#include "core/commands/replies.hpp"
#include "core/commands/file_names.hpp"
#include "core/commands/file_writing.hpp"
#include "core/commands/staged_file.hpp"
#include "codecs/utf8_paths.hpp"
#include "codecs/url.hpp"
#include "core/download_policy.hpp"
#include "core/user_texts.hpp"
#include "files/files.hpp"

namespace pelikent::commands {
namespace {

constexpr std::string_view saved_title = user_texts::download_saved_title;
constexpr std::string_view saved_body_suffix = user_texts::download_saved_body_suffix;
constexpr std::string_view not_saved_title = user_texts::download_not_saved_title;
constexpr std::string_view not_saved_body = user_texts::download_not_saved_body;
constexpr std::string_view undecodable_prefix = user_texts::file_undecodable;
// Every numbered name and the last resort are taken: nothing is replaced.
constexpr std::string_view every_name_taken = user_texts::no_free_file_name;

// Candidate 1 is the name itself, 2 to last_number "name (2)" … "name (999)".
constexpr unsigned last_number = 999;

std::filesystem::path candidate_path(const std::filesystem::path& folder, std::string_view target, unsigned n,
                                     std::size_t max_bytes = max_file_name_bytes) {
  return folder / codecs::path_from_utf8(n == 1 ? std::string(target) : numbered_file_name(target, n, max_bytes));
}

std::filesystem::path last_resort_path(const std::filesystem::path& folder, std::string_view target,
                                       std::size_t max_bytes = max_file_name_bytes) {
  return folder / codecs::path_from_utf8(last_resort_file_name(target, files::process_id(), max_bytes));
}

}  // namespace

std::string_view download_undecodable_prefix() { return undecodable_prefix; }

std::filesystem::path download_folder(platform::App& app) {
  if (auto folder = app.downloads_folder()) return *folder;
  return app.temp_folder();
}

bool download_path_taken(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  return !error && std::filesystem::exists(status);
}

platform::Result<std::filesystem::path> write_download_under_free_name(const std::filesystem::path& folder,
                                                                       std::string_view target, std::string_view bytes,
                                                                       const PathTakenTest& taken) {
  // Written whole and flushed under a temporary name first: running out of
  // space leaves no broken file under a name the user sees.
  auto staged = StagedFile::write(folder, bytes, candidate_path(folder, target, 1));
  if (!staged) return platform::failure(std::move(staged.error()));
  return place_download_under_free_name(*staged, folder, target, taken);
}

std::filesystem::path first_download_candidate(const std::filesystem::path& folder, std::string_view target) {
  return candidate_path(folder, target, 1);
}

platform::Result<std::filesystem::path> place_download_under_free_name(StagedFile& staged,
                                                                       const std::filesystem::path& folder,
                                                                       std::string_view target,
                                                                       const PathTakenTest& taken) {
  for (unsigned n = 1; n <= last_number; ++n) {
    auto path = candidate_path(folder, target, n);
    if (taken(path)) continue;
    auto placed = staged.place_without_replacing(path);
    if (!placed) return platform::failure(std::move(placed.error()));
    if (*placed == PlaceOutcome::placed) return path;
    // Taken since the test: the next number.
  }
  // The last resort is no exception: it is placed only where nothing is.
  auto path = last_resort_path(folder, target);
  auto placed = staged.place_without_replacing(path);
  if (!placed) return platform::failure(std::move(placed.error()));
  if (*placed != PlaceOutcome::placed) return platform::failure(std::string(every_name_taken));
  return path;
}

std::filesystem::path reserve_download_path(platform::App& app, std::string_view name, bool& reserved) {
  const auto folder = download_folder(app);
  constexpr std::size_t max_bytes = max_web_view_download_name_bytes;
  const std::string target = clean_file_name(name, download_fallback_name, max_bytes);
  reserved = false;
  for (unsigned n = 1; n <= last_number; ++n) {
    auto path = candidate_path(folder, target, n, max_bytes);
    if (download_path_taken(path)) continue;
    auto made = write_new_file(path, {});
    if (made) {
      reserved = true;
      return path;
    }
    if (made.error().already_exists) continue;
    // The folder cannot take it (missing, read-only): the web view's write
    // fails there too and the user is told.
    return path;
  }
  // The last resort is held like every other name; when even it is taken,
  // there is no name to give.
  auto path = last_resort_path(folder, target, max_bytes);
  auto made = write_new_file(path, {});
  if (made) {
    reserved = true;
    return path;
  }
  if (made.error().already_exists) return {};
  return path;
}

void notify_download_result(platform::App& app, const std::optional<std::filesystem::path>& path, bool success) {
  if (!success || !path) {
    (void)app.notify(not_saved_title, not_saved_body, platform::Notice::failure);
    return;
  }
  std::string body = codecs::utf8_from_path(path->filename());
  body += saved_body_suffix;
  (void)app.notify(saved_title, body, platform::Notice::information);
  std::error_code error;
  auto absolute = std::filesystem::canonical(*path, error);
  if (error) return;
  (void)app.show_in_folder(absolute);
}

platform::Result<std::string> save_download(platform::App& app, std::string_view name, std::span<char> data_base64) {
  // Decoded where the text lies: no second buffer beside a record of many
  // megabytes, and pages that are warm already.
  auto size = codecs::decode_base64_payload_in_place(data_base64);
  if (!size) return platform::failure(std::string(undecodable_prefix) + size.error());
  const std::string_view bytes(data_base64.data(), *size);
  const std::string target = clean_file_name(name, download_fallback_name);
  auto written = write_download_under_free_name(download_folder(app), target, bytes);
  notify_download_result(app, written ? std::optional(*written) : std::nullopt, written.has_value());
  if (!written) return std::unexpected(written.error());
  return codecs::utf8_from_path(written->filename());
}

std::string download_name_from_url(std::string_view url) {
  const auto parsed = parse_url(url);
  if (!parsed || parsed->opaque_path) return std::string(download_fallback_name);
  const std::string& path = parsed->path;
  const std::size_t slash = path.rfind('/');
  const std::string segment = slash == std::string::npos ? path : path.substr(slash + 1);
  if (segment.empty() || segment.find('.') == std::string::npos) return std::string(download_fallback_name);
  return segment;
}

void handle_download_event(platform::App& app, platform::DownloadEvent& event) {
  std::visit(
      [&](auto& e) {
        using Event = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<Event, platform::DownloadRequested>) {
          if (!judge_web_view_download(app, e)) return;
          std::string name = codecs::utf8_from_path(e.destination.filename());
          if (name.empty()) name = download_name_from_url(e.url);
          e.destination = reserve_download_path(app, name, e.reserved);
          // No free name at all: refused rather than written over a file.
          if (e.destination.empty()) e.refused = true;
        } else {
          notify_download_result(app, e.path, e.success);
        }
      },
      event);
}

platform::Reply run_save_download(platform::App& app, std::string& args_json) {
  return with_name_and_data("save_download", args_json, [&](std::string_view name, std::span<char> data) {
    const auto saved = save_download(app, name, data);
    if (!saved) return failed(saved.error());
    return platform::Reply{true, codecs::json_string_literal(*saved)};
  });
}

}  // namespace pelikent::commands
