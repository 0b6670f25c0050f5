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
    // An address of a scheme that another program registered: the engine
    // would ask the user and start that program, for frames too. Nothing of
    // a frame is handed out; the top document's own navigation only as a
    // hand-off (top_level_hand_off.hpp). A runtime without the event has
    // nothing to register.
    if (auto view18 = ComPtr<ICoreWebView2>(view).query<ICoreWebView2_18>(IID_ICoreWebView2_18)) {
      const HRESULT added = launching_.add(
          view18.get(), &ICoreWebView2_18::add_LaunchingExternalUriScheme,
          &ICoreWebView2_18::remove_LaunchingExternalUriScheme,
          PELIKENT_CALLBACK(ICoreWebView2LaunchingExternalUriSchemeEventHandler,
                            [&events](ICoreWebView2*, ICoreWebView2LaunchingExternalUriSchemeEventArgs* args) {
                              return events.launching_external(args);
                            })
              .get());
      if (FAILED(added)) return std::pair<const char*, HRESULT>{"LaunchingExternalUriScheme", added};
    }
    return std::nullopt;
  }

 private:
  EngineRegistration starting_;
  EngineRegistration loading_;
  EngineRegistration completed_;
  EngineRegistration new_window_;
  EngineRegistration launching_;
};

}  // namespace

platform::Result<std::unique_ptr<WindowComponent>> make_navigation_component(const ViewContext& context) {
  auto component = std::make_unique<NavigationComponent>();
  if (auto failed = component->attach(context.view, *context.events))
    return platform::failure(registration_failure(context, failed->first, failed->second));
  return component;
}

}  // namespace pelikent::windows
