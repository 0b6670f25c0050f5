// core:webview — every window holds exactly one web view, labelled like
// its window, so the web view queries read the window's.
#include "core/plugins/platform_command.hpp"

namespace pelikent::plugins {

CommandResult webview_list(CommandContext& context, const json::Value&) {
  json::Array views;
  for (std::string& label : context.app.window_labels())
    views.push_back(json::Value{json::Object{{"label", json::Value{label}}, {"window_label", json::Value{label}}}});
  return json::Value{std::move(views)};
}

CommandResult webview_size(CommandContext& context, const json::Value& args) {
  auto label = optional_string_argument(args, "label", "size");
  if (!label) return std::unexpected(label.error());
  const std::string& own =
      context.caller.webview_label.empty() ? context.caller.window_label : context.caller.webview_label;
  auto info = context.app.window_info(label->value_or(own));
  if (!info) return std::unexpected(info.error());
  return json::Value{json::Object{{"width", json::Value{double(info->inner_size.width)}},
                                  {"height", json::Value{double(info->inner_size.height)}}}};
}

}  // namespace pelikent::plugins
