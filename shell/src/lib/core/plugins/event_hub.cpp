#include "codecs/json_string_literal.hpp"
#include "core/plugins/event_hub.hpp"

#include <algorithm>

#include "codecs/json_value.hpp"

namespace pelikent::plugins {

void EventHub::listen(std::string window_label, std::string event, std::string handler) {
  Listener listener{std::move(window_label), std::move(event), std::move(handler)};
  bool known = std::ranges::any_of(listeners_, [&](const Listener& l) {
    return l.window_label == listener.window_label && l.event == listener.event && l.handler == listener.handler;
  });
  if (!known) listeners_.push_back(std::move(listener));
}

void EventHub::unlisten(std::string_view window_label, std::string_view event, std::string_view handler) {
  std::erase_if(listeners_, [&](const Listener& l) {
    return l.window_label == window_label && l.event == event && l.handler == handler;
  });
}

void EventHub::deliver(platform::App& app, std::string_view event, std::string_view payload_json,
                       std::optional<std::string_view> target) {
  std::erase_if(listeners_, [&](const Listener& l) { return !app.has_window(l.window_label); });
  std::vector<std::string> windows;
  for (const Listener& listener : listeners_) {
    if (listener.event != event) continue;
    if (target && listener.window_label != *target) continue;
    if (std::ranges::find(windows, listener.window_label) == windows.end()) windows.push_back(listener.window_label);
  }
  const std::string script = delivery_script(event, payload_json);
  // Delivery is a request like any other script evaluation: a window that
  // closes meanwhile is no error of the sender's.
  for (const std::string& window : windows) (void)app.eval(window, script);
}

std::string delivery_script(std::string_view event, std::string_view payload_json) {
  return "window.__PELIKENT_EVENTS__&&window.__PELIKENT_EVENTS__.deliver(" + codecs::json_string_literal(event) + "," +
         std::string(payload_json) + ");";
}

bool valid_event_name(std::string_view name) {
  if (name.empty() || name.size() > 128) return false;
  return std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

}  // namespace pelikent::plugins
