#include "harness.hpp"

#include <gtest/gtest.h>

namespace pelikent::windows_tests {

platform::WindowDefinition window(std::string label, std::string url) {
  platform::WindowDefinition definition;
  definition.title = label;
  definition.label = std::move(label);
  definition.url = std::move(url);
  definition.inner_size = {640, 480};
  return definition;
}

Harness::Harness() {
  Engine::reset();
  manifest.product_name = "Pelikent";
  manifest.identifier = "com.pelikent.test.seam";
  manifest.assets = [this](std::string_view path) -> platform::Result<platform::Asset> {
    asset_requests.emplace_back(path);
    if (path == "/print.html") return platform::Asset{{'<', 'p', '>'}, "text/html"};
    return platform::failure("no asset " + std::string(path));
  };
  application.on_window_event = [this](platform::App&, std::string_view label, platform::WindowEvent& event) {
    window_events.emplace_back(std::string(label), event.kind);
  };
}

DoubleWebView& Harness::view(const std::string& label) {
  DoubleWebView* found = engine().view_titled(label);
  if (found == nullptr) throw std::runtime_error("no web view for window " + label);
  return *found;
}

platform::Result<int> Harness::run(std::vector<platform::WindowDefinition> windows, const std::string& trigger,
                                   std::function<void(platform::App&)> steps) {
  auto previous_setup = application.setup;
  application.setup = [windows = std::move(windows), previous_setup](platform::App& app) -> platform::Result<> {
    for (const platform::WindowDefinition& definition : windows)
      if (auto made = app.create_window(definition); !made) return made;
    if (previous_setup) return previous_setup(app);
    return {};
  };
  auto previous_load = application.on_page_load;
  auto triggered = std::make_shared<bool>(false);
  application.on_page_load = [this, trigger, steps, triggered, previous_load](
                                 platform::App& app, std::string_view label, platform::LoadPhase phase,
                                 std::string_view url) {
    page_loads.push_back({std::string(label), phase, std::string(url)});
    if (previous_load) previous_load(app, label, phase, url);
    if (*triggered || label != trigger || phase != platform::LoadPhase::finished) return;
    *triggered = true;
    // From the loop, not from inside the engine's event.
    engine().later([&app, steps] {
      try {
        steps(app);
      } catch (const std::exception& error) {
        ADD_FAILURE() << "test steps threw: " << error.what();
      }
      // What the steps set going (a web message's answer waits for the loop) is done before the end.
      pump_pending();
      app.exit(0);
    });
  };
  auto platform = platform::make_platform();
  return platform->run(manifest, std::move(application));
}

void pump_until(const std::function<bool()>& done) {
  MSG message{};
  while (!done()) {
    if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
      PostQuitMessage(static_cast<int>(message.wParam));  // for the outer loop
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  const auto give_up = std::chrono::steady_clock::now() + bound;
  // A tick of its own, so the loop wakes to look at the time.
  const UINT_PTR tick = SetTimer(nullptr, 0, 50, nullptr);
  MSG message{};
  bool held = done();
  while (!held && std::chrono::steady_clock::now() < give_up) {
    if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
    held = done();
  }
  KillTimer(nullptr, tick);
  return held;
}

void pump_pending() {
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace pelikent::windows_tests
