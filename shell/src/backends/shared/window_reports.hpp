// The App's side of what its windows report, the same on every backend: page
// loads and window events to the program's hooks, a window that is gone out
// of the registry, the page's window.close() a close request of the App.
// `Listener` is the backend's listener interface (shared::WindowListener, or
// one that adds what only its engine reports).
#pragma once

#include <string>
#include <string_view>

#include "backends/shared/app_router.hpp"
#include "backends/shared/window_registry.hpp"

namespace pelikent::shared {

template <class Listener, class Window>
class WindowReports : public Listener {
 public:
  // References to the App's own members, used only once windows report.
  WindowReports(platform::App& app, AppRouter& router, WindowRegistry<Window>& windows)
      : app_(app), router_(router), windows_(windows) {}

  void page_load(const std::string& label, platform::LoadPhase phase, std::string_view url) final {
    router_.page_load(label, phase, url);
  }
  void window_event(const std::string& label, platform::WindowEvent& event) final {
    router_.window_event(label, event);
  }
  void window_destroyed(const std::string& label) final {
    router_.window_destroyed(windows_, label);
    window_gone(label);
  }
  void page_closes_window(const std::string& label) final { (void)app_.close(label); }

 protected:
  // After a window is out of the registry: what the backend itself does then.
  virtual void window_gone(const std::string&) {}

 private:
  platform::App& app_;
  AppRouter& router_;
  WindowRegistry<Window>& windows_;
};

}  // namespace pelikent::shared
