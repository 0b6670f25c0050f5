// How large an argument record each command takes. The bridge reads no more
// than this of a call, so a page cannot make the shell hold more.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/platform.hpp"

namespace pelikent::commands {

// The two file commands carry a whole file in Base64: files up to 300 MiB
// (a 400 MiB record), far beyond any document or export of the panel.
inline constexpr std::size_t largest_file = std::size_t{300} << 20;
inline constexpr std::size_t file_command_record_limit = largest_file / 3 * 4 + (std::size_t{1} << 20);
// Everything else (a printed document with its pictures inline, a
// notification) stays small.
inline constexpr std::size_t command_record_limit = std::size_t{16} << 20;

// The text of a file command's `name` as written in its record: a file
// system takes a name of at most 255 bytes (or UTF-16 units), so this leaves
// room for any escaping and is more than a name that can be saved needs. The record readers refuse a longer
// one as they meet it, parts and all, instead of holding it.
inline constexpr std::size_t largest_name_text = 4096;

std::size_t record_limit_of(std::string_view command);

// A file command's record over the limit: the user gets the *not saved*
// notification and the page a text that says how large a file may be.
// Other commands: a plain failure text.
platform::Reply oversized_call_reply(platform::App& app, std::string_view command, std::size_t largest_record);

}  // namespace pelikent::commands
