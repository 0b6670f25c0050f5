#include "authentication_component.hpp"

#include "com_callback.hpp"
#include "text.hpp"

namespace pelikent::windows {
namespace {

class AuthenticationComponent final : public WindowComponent {
 public:
  HRESULT attach(ICoreWebView2_10* view, const platform::WindowDefinition& definition) {
    return challenges_.add(
        view, &ICoreWebView2_10::add_BasicAuthenticationRequested,
        &ICoreWebView2_10::remove_BasicAuthenticationRequested,
        PELIKENT_CALLBACK(ICoreWebView2BasicAuthenticationRequestedEventHandler,
                          [&definition](ICoreWebView2*, ICoreWebView2BasicAuthenticationRequestedEventArgs* args) {
                            EngineString uri;
                            const std::string address =
                                SUCCEEDED(args->get_Uri(uri.put())) ? uri.utf8() : std::string();
                            if (!definition.credentials || !definition.credentials(address))
                              return args->put_Cancel(TRUE);
                            return S_OK;
                          })
            .get());
  }

 private:
  EngineRegistration challenges_;
};

}  // namespace

platform::Result<std::unique_ptr<WindowComponent>> make_authentication_component(const ViewContext& context) {
  auto component = std::make_unique<AuthenticationComponent>();
  // An older runtime has no such event: its challenges are the engine's own.
  auto view10 = ComPtr<ICoreWebView2>(context.view).query<ICoreWebView2_10>(IID_ICoreWebView2_10);
  if (!view10) return component;
  if (const HRESULT attached = component->attach(view10.get(), *context.definition); FAILED(attached))
    return platform::failure(registration_failure(context, "BasicAuthenticationRequested", attached));
  return component;
}

}  // namespace pelikent::windows
