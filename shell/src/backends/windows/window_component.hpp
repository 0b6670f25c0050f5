// One engine concern of a window (focus and position, the engine's settings,
// the context menu, ...), each in a file of its own. A component is made
// once the window's controller is there, registers what it needs with the
// engine, hears the window's messages, and goes with the controller.
#pragma once

#include <memory>

#include "com_ptr.hpp"
#include "platform/platform.hpp"

namespace pelikent::windows {

// What a component may use of its window; valid while the component lives.
struct ViewContext {
  HWND window = nullptr;
  ICoreWebView2Controller* controller = nullptr;
  ICoreWebView2* view = nullptr;
  const platform::WindowDefinition* definition = nullptr;
  // The engine's developer tools: on in a development build only.
  bool developer_tools = false;
};

class WindowComponent {
 public:
  virtual ~WindowComponent() = default;
  // Every message of the window, before the window's own handling (which
  // still follows).
  virtual void window_message(UINT, WPARAM, LPARAM) {}
};

using WindowComponentMaker = std::unique_ptr<WindowComponent> (*)(const ViewContext& context);

}  // namespace pelikent::windows
