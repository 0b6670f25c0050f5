// Runs the Windows backend through make_platform() against the engine
// double: a small manifest and application, the windows a test makes in the
// setup hook, and the test's own steps, which run from the message loop once
// a chosen window has finished loading its first page.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "webview2_double.hpp"

namespace pelikent::windows_tests {

using webview2_double::DoubleWebView;
using webview2_double::Engine;

// A window definition for tests: titled as its label, so the double's view
// is found by it.
platform::WindowDefinition window(std::string label, std::string url = "https://panel.example.com/login");

struct PageLoad {
  std::string label;
  platform::LoadPhase phase;
  std::string url;
  bool operator==(const PageLoad&) const = default;
};

class Harness {
 public:
  Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  platform::Manifest manifest;
  platform::Application application;
  // Every page load the application heard of, in order.
  std::vector<PageLoad> page_loads;
  std::vector<std::pair<std::string, platform::WindowEventKind>> window_events;
  // Asset paths the local pages asked for.
  std::vector<std::string> asset_requests;

  Engine& engine() { return Engine::current(); }
  DoubleWebView& view(const std::string& label);

  // Makes `windows` in the setup hook; once `trigger` has finished its first
  // page load, runs `steps` and then ends the loop (status 0) unless the
  // steps ended it already.
  platform::Result<int> run(std::vector<platform::WindowDefinition> windows, const std::string& trigger,
                            std::function<void(platform::App&)> steps);
};

// Pumps the message loop until `done` holds (each check after one message).
void pump_until(const std::function<bool()>& done);
// The same, but gives up after `bound` (a guard for a glue that never does
// it, so the test fails instead of hanging; never a measure of speed).
// Returns whether `done` held.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds bound);
// Handles the messages queued now, and those they queue, without waiting.
void pump_pending();

}  // namespace pelikent::windows_tests
