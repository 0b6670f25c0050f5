#include "core/commands/record_limits.hpp"

#include <string>

#include "core/commands/downloads.hpp"
#include "codecs/json_string_literal.hpp"
#include "core/user_texts.hpp"

namespace pelikent::commands {
namespace {

constexpr std::string_view file_too_large = user_texts::file_too_large;
constexpr std::string_view document_too_large = user_texts::document_too_large;

bool is_file_command(std::string_view command) { return command == "save_download" || command == "open_document"; }

}  // namespace

std::size_t record_limit_of(std::string_view command) {
  return is_file_command(command) ? file_command_record_limit : command_record_limit;
}

platform::Reply oversized_call_reply(platform::App& app, std::string_view command, std::size_t largest_record) {
  if (is_file_command(command)) {
    if (command == "save_download") {
      notify_download_result(app, std::nullopt, false);
      return {false, codecs::json_string_literal(file_too_large)};
    }
    // Trying again cannot help: the user hears what happened.
    (void)app.notify(user_texts::document_not_opened_title, user_texts::document_too_large_body,
                     platform::Notice::failure);
    return {false, codecs::json_string_literal(document_too_large)};
  }
  return {false, codecs::json_string_literal("the argument record of " + std::string(command) + " is larger than " +
                                             std::to_string(largest_record) + " bytes")};
}

}  // namespace pelikent::commands
