#include "page_close_component.hpp"

#include "com_callback.hpp"

namespace pelikent::windows {
namespace {

class PageCloseComponent final : public WindowComponent {
 public:
  explicit PageCloseComponent(const ViewContext& context) {
    ViewEvents& events = *context.events;
    const HRESULT added = close_.add(
        context.view, &ICoreWebView2::add_WindowCloseRequested, &ICoreWebView2::remove_WindowCloseRequested,
        PELIKENT_CALLBACK(ICoreWebView2WindowCloseRequestedEventHandler,
                          [&events, may_close = context.definition->page_may_close](ICoreWebView2*, IUnknown*) {
                            // Print windows: only the user closes them.
                            if (may_close) events.page_closes_window();
                            return S_OK;
                          })
            .get());
    if (FAILED(added)) report_registration_failure(registration_failure(context, "WindowCloseRequested", added));
  }

 private:
  EngineRegistration close_;
};

}  // namespace

platform::Result<std::unique_ptr<WindowComponent>> make_page_close_component(const ViewContext& context) {
  return std::make_unique<PageCloseComponent>(context);
}

}  // namespace pelikent::windows
