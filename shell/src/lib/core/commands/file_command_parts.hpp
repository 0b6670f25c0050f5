// save_download and open_document taking their record as its parts come:
// each part's Base64 is decoded into the file being staged as it arrives,
// so the shell never holds the record, nor the file. What the commands
// answer stays what they answer for a whole record: argument errors first
// (`name`, then `data`, whatever order the keys came in), then the
// decoding's reason, then (open_document) the type, then the write; the
// file appears under its name only whole (staged, flushed, then moved),
// and a refusal, a failure, or a call dropped half-way leaves nothing.
#pragma once

#include <memory>
#include <string_view>

#include "platform/platform.hpp"

namespace pelikent::commands {

// The consumer of a call in parts of `command`; nothing for the commands
// that take their record whole.
std::unique_ptr<platform::RecordConsumer> open_file_command_parts(platform::App& app, std::string_view command);

}  // namespace pelikent::commands
