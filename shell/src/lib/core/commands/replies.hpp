// How the shell's commands answer and read their argument records: a JSON
// value on success, a JSON string with the failure text otherwise.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "codecs/json_arguments.hpp"
#include "codecs/json_string_literal.hpp"
#include "core/commands/record_limits.hpp"
#include "platform/platform.hpp"

namespace pelikent::commands {

inline platform::Reply failed(std::string_view text) { return {false, codecs::json_string_literal(text)}; }

inline platform::Reply null_or_failure(const platform::Result<>& outcome) {
  if (!outcome) return failed(outcome.error());
  return {true, "null"};
}

// Arguments are read in the order of the command's argument list, and the
// first one that is missing or not a string ends the call before any work.
// The file commands take `name` (within its bound, record_limits.hpp) then
// `data`; the record stays alive while the command reads the name and uses
// up the data (its own bytes in the record, or its decoded copy), which
// never overlap.
template <class Run>
platform::Reply with_name_and_data(std::string_view command, std::string& args_json, Run run) {
  const codecs::BoundedMember bounded[] = {{"name", largest_name_text}};
  const auto record = codecs::ArgumentRecord::read(args_json, bounded);
  const auto name = codecs::string_argument(record, command, "name");
  if (!name) return failed(name.error());
  auto data = codecs::string_argument(record, command, "data");
  if (!data) return failed(data.error());
  return run(name->view(), data->writable());
}

}  // namespace pelikent::commands
