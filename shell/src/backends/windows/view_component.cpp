#include "view_component.hpp"

namespace pelikent::windows {
namespace {

class ViewComponent final : public WindowComponent {
 public:
  explicit ViewComponent(ICoreWebView2Controller* controller) : controller_(controller) {}

  void window_message(UINT message, WPARAM w, LPARAM) override {
    switch (message) {
      case WM_SETFOCUS: controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC); break;
      case WM_ACTIVATE:
        // The low word says how it was activated, the high word whether it is minimised.
        if (LOWORD(w) != WA_INACTIVE && HIWORD(w) == 0)
          controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
        break;
      case WM_MOVE:
      case WM_MOVING: controller_->NotifyParentWindowPositionChanged(); break;
      default: break;
    }
  }

 private:
  ComPtr<ICoreWebView2Controller> controller_;
};

}  // namespace

platform::Result<std::unique_ptr<WindowComponent>> make_view_component(const ViewContext& context) {
  return std::make_unique<ViewComponent>(context.controller);
}

}  // namespace pelikent::windows
