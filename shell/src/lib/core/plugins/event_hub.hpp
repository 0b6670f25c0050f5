// Page event listeners of the core event commands, and their delivery into
// the listening windows' pages (through core-events.js).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace pelikent::plugins {

class EventHub {
 public:
  void listen(std::string window_label, std::string event, std::string handler);
  void unlisten(std::string_view window_label, std::string_view event, std::string_view handler);

  // Evaluates one delivery call per window that listens to the event (only
  // `target`, when given). payload_json must be JSON text. Listeners of
  // windows that are gone are dropped on the way.
  void deliver(platform::App& app, std::string_view event, std::string_view payload_json,
               std::optional<std::string_view> target = std::nullopt);

 private:
  struct Listener {
    std::string window_label;
    std::string event;
    std::string handler;
  };
  std::vector<Listener> listeners_;
};

// The page-side call that hands an event to the listeners of one document.
std::string delivery_script(std::string_view event, std::string_view payload_json);

// Event names and handler ids the pages may use: letters, digits and
// "-", "/", ":", "_"; at most 128 bytes.
bool valid_event_name(std::string_view name);

}  // namespace pelikent::plugins
