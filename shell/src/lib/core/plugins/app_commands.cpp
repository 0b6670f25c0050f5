// core:app — what the program says about itself, from its manifest.
#include "core/manifest.hpp"
#include "core/plugins/platform_command.hpp"

namespace pelikent::plugins {

CommandResult app_name(CommandContext&, const json::Value&) { return json::Value{manifest().product_name}; }

CommandResult app_version(CommandContext&, const json::Value&) { return json::Value{manifest().version}; }

CommandResult app_identifier(CommandContext&, const json::Value&) { return json::Value{manifest().identifier}; }

}  // namespace pelikent::plugins
