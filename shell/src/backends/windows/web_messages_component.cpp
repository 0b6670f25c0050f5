#include "web_messages_component.hpp"

#include "com_callback.hpp"

namespace pelikent::windows {
namespace {

class WebMessagesComponent final : public WindowComponent {
 public:
  platform::Result<> attach(const ViewContext& context) {
    ViewEvents& events = *context.events;
    const HRESULT messages = messages_.add(
        context.view, &ICoreWebView2::add_WebMessageReceived, &ICoreWebView2::remove_WebMessageReceived,
        PELIKENT_CALLBACK(ICoreWebView2WebMessageReceivedEventHandler,
                          [&events](ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) {
                            events.web_message(sender, args);
                            return S_OK;
                          })
            .get());
    if (FAILED(messages)) return platform::failure(registration_failure(context, "WebMessageReceived", messages));
    // A runtime without frames' events: frames get no bridge at all.
    auto view4 = ComPtr<ICoreWebView2>(context.view).query<ICoreWebView2_4>(IID_ICoreWebView2_4);
    if (!view4) return {};
    const HRESULT frames = frames_.add(
        view4.get(), &ICoreWebView2_4::add_FrameCreated, &ICoreWebView2_4::remove_FrameCreated,
        PELIKENT_CALLBACK(ICoreWebView2FrameCreatedEventHandler, [&events](ICoreWebView2*,
                                                                           ICoreWebView2FrameCreatedEventArgs* args) {
          ComPtr<ICoreWebView2Frame> frame;
          if (SUCCEEDED(args->get_Frame(frame.put())) && frame) events.frame_created(frame.get());
          return S_OK;
        }).get());
    if (FAILED(frames)) return platform::failure(registration_failure(context, "FrameCreated", frames));
    return {};
  }

 private:
  EngineRegistration messages_;
  EngineRegistration frames_;
};

}  // namespace

platform::Result<std::unique_ptr<WindowComponent>> make_web_messages_component(const ViewContext& context) {
  auto component = std::make_unique<WebMessagesComponent>();
  if (platform::Result<> attached = component->attach(context); !attached) return platform::failure(attached.error());
  return component;
}

}  // namespace pelikent::windows
