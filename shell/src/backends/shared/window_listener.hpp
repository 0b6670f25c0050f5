// What a window reports to the App that owns it, on every backend (a
// backend's window may report more).
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace pelikent::shared {

class WindowListener {
 public:
  virtual ~WindowListener() = default;
  virtual void page_load(const std::string& label, platform::LoadPhase phase, std::string_view url) = 0;
  virtual void window_event(const std::string& label, platform::WindowEvent& event) = 0;
  // The window is gone; the listener may delete the window now.
  virtual void window_destroyed(const std::string& label) = 0;
  // The page called window.close(): a close request, carried out later.
  virtual void page_closes_window(const std::string& label) = 0;
};

}  // namespace pelikent::shared
