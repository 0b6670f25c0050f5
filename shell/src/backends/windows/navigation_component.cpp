#include "navigation_component.hpp"

#include "com_callback.hpp"

namespace pelikent::windows {
namespace {

class NavigationComponent final : public WindowComponent {
 public:
  // The first registration that fails, by name, or nothing.
  std::optional<std::pair<const char*, HRESULT>> attach(ICoreWebView2* view, ViewEvents& events) {
    const std::pair<const char*, HRESULT> steps[] = {
        {"NavigationStarting",
         starting_.add(view, &ICoreWebView2::add_NavigationStarting, &ICoreWebView2::remove_NavigationStarting,
                       PELIKENT_CALLBACK(ICoreWebView2NavigationStartingEventHandler,
                                         [&events](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                                           return events.navigation_starting(args);
                                         })
                           .get())},
        {"ContentLoading",
         loading_.add(view, &ICoreWebView2::add_ContentLoading, &ICoreWebView2::remove_ContentLoading,
                      PELIKENT_CALLBACK(ICoreWebView2ContentLoadingEventHandler,
                                        [&events](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
                                          return events.content_loading();
                                        })
                          .get())},
        {"NavigationCompleted",
         completed_.add(view, &ICoreWebView2::add_NavigationCompleted, &ICoreWebView2::remove_NavigationCompleted,
                        PELIKENT_CALLBACK(ICoreWebView2NavigationCompletedEventHandler,
                                          [&events](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                                            return events.navigation_completed(args);
                                          })
                            .get())},
        {"NewWindowRequested",
         new_window_.add(view, &ICoreWebView2::add_NewWindowRequested, &ICoreWebView2::remove_NewWindowRequested,
                         PELIKENT_CALLBACK(ICoreWebView2NewWindowRequestedEventHandler,
                                           [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                                             return args->put_Handled(TRUE);
                                           })
                             .get())},
    };
    for (const auto& step : steps)
      if (FAILED(step.second)) return step;
    return std::nullopt;
  }

 private:
  EngineRegistration starting_;
  EngineRegistration loading_;
  EngineRegistration completed_;
  EngineRegistration new_window_;
};

}  // namespace

platform::Result<std::unique_ptr<WindowComponent>> make_navigation_component(const ViewContext& context) {
  auto component = std::make_unique<NavigationComponent>();
  if (auto failed = component->attach(context.view, *context.events))
    return platform::failure(registration_failure(context, failed->first, failed->second));
  return component;
}

}  // namespace pelikent::windows
