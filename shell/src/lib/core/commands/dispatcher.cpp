#include "core/commands/dispatcher.hpp"

#include "core/commands/documents.hpp"
#include "core/commands/downloads.hpp"
#include "core/codecs/json_arguments.hpp"
#include "core/codecs/json_string_literal.hpp"
#include "core/commands/printing.hpp"

namespace pelikent::commands {
namespace {

platform::Reply failed(std::string_view text) { return {false, codecs::json_string_literal(text)}; }

platform::Reply null_or_failure(const platform::Result<>& outcome) {
  if (!outcome) return failed(outcome.error());
  return {true, "null"};
}

// Arguments are read in the order of the command's argument list, and the
// first one that is missing or not a string ends the call before any work.
// The file commands take `name` then `data`; the record stays alive while
// the command reads the two views into it.
template <class Run>
platform::Reply with_name_and_data(std::string_view command, std::string_view args_json, Run run) {
  const auto record = codecs::ArgumentRecord::read(args_json);
  const auto name = codecs::string_argument(record, command, "name");
  if (!name) return failed(name.error());
  const auto data = codecs::string_argument(record, command, "data");
  if (!data) return failed(data.error());
  return run(name->view(), data->view());
}

platform::Reply run_save_download(platform::App& app, std::string_view args_json) {
  return with_name_and_data("save_download", args_json, [&](std::string_view name, std::string_view data) {
    const auto saved = save_download(app, name, data);
    if (!saved) return failed(saved.error());
    return platform::Reply{true, codecs::json_string_literal(*saved)};
  });
}

platform::Reply run_open_document(platform::App& app, std::string_view args_json) {
  return with_name_and_data("open_document", args_json, [&](std::string_view name, std::string_view data) {
    return null_or_failure(open_document(app, name, data));
  });
}

platform::Reply run_print_html(platform::App& app, std::string_view args_json) {
  const auto record = codecs::ArgumentRecord::read(args_json);
  const auto html = codecs::string_argument(record, "print_html", "html");
  if (!html) return failed(html.error());
  return null_or_failure(print_html(app, html->view()));
}

}  // namespace

std::optional<platform::Reply> dispatch_shell_command(platform::App& app, std::string_view name,
                                                      std::string_view args_json) {
  if (name == "save_download") return run_save_download(app, args_json);
  if (name == "open_document") return run_open_document(app, args_json);
  if (name == "print_html") return run_print_html(app, args_json);
  // Takes no arguments: whatever record comes along is not even read.
  if (name == "print_page") return null_or_failure(print_page(app));
  return std::nullopt;
}

}  // namespace pelikent::commands
