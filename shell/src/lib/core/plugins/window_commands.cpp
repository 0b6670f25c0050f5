// core:window — queries about a window: the caller's own, or the one named
// by the optional "label" argument.
#include "core/plugins/platform_command.hpp"

namespace pelikent::plugins {

namespace {

platform::Result<platform::WindowInfo> target_info(CommandContext& context, const json::Value& args,
                                                   std::string_view command) {
  auto label = optional_string_argument(args, "label", command);
  if (!label) return std::unexpected(label.error());
  return context.app.window_info(label->value_or(context.caller.window_label));
}

template <class Read>
CommandResult query(CommandContext& context, const json::Value& args, std::string_view command, Read read) {
  auto info = target_info(context, args, command);
  if (!info) return std::unexpected(info.error());
  return read(*info);
}

json::Value number(double value) { return json::Value{value}; }

json::Value size(platform::LogicalSize size) {
  return json::Value{json::Object{{"width", number(size.width)}, {"height", number(size.height)}}};
}

}  // namespace

CommandResult window_labels(CommandContext& context, const json::Value&) {
  json::Array labels;
  for (std::string& label : context.app.window_labels()) labels.push_back(json::Value{std::move(label)});
  return json::Value{std::move(labels)};
}

CommandResult window_inner_size(CommandContext& c, const json::Value& args) {
  return query(c, args, "inner_size", [](const auto& info) { return size(info.inner_size); });
}

CommandResult window_outer_size(CommandContext& c, const json::Value& args) {
  return query(c, args, "outer_size", [](const auto& info) { return size(info.outer_size); });
}

CommandResult window_outer_position(CommandContext& c, const json::Value& args) {
  return query(c, args, "outer_position", [](const auto& info) {
    return json::Value{json::Object{{"x", number(info.x)}, {"y", number(info.y)}}};
  });
}

CommandResult window_is_visible(CommandContext& c, const json::Value& args) {
  return query(c, args, "is_visible", [](const auto& info) { return json::Value{info.visible}; });
}

CommandResult window_is_focused(CommandContext& c, const json::Value& args) {
  return query(c, args, "is_focused", [](const auto& info) { return json::Value{info.focused}; });
}

CommandResult window_is_minimized(CommandContext& c, const json::Value& args) {
  return query(c, args, "is_minimized", [](const auto& info) { return json::Value{info.minimized}; });
}

CommandResult window_is_maximized(CommandContext& c, const json::Value& args) {
  return query(c, args, "is_maximized", [](const auto& info) { return json::Value{info.maximized}; });
}

CommandResult window_is_decorated(CommandContext& c, const json::Value& args) {
  return query(c, args, "is_decorated", [](const auto& info) { return json::Value{info.decorated}; });
}

CommandResult window_is_resizable(CommandContext& c, const json::Value& args) {
  return query(c, args, "is_resizable", [](const auto& info) { return json::Value{info.resizable}; });
}

CommandResult window_title(CommandContext& c, const json::Value& args) {
  return query(c, args, "title", [](const auto& info) { return json::Value{info.title}; });
}

CommandResult window_scale_factor(CommandContext& c, const json::Value& args) {
  return query(c, args, "scale_factor", [](const auto& info) { return number(info.scale_factor); });
}

}  // namespace pelikent::plugins
