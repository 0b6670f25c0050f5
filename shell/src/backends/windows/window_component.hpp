// One engine concern of a window (focus and position, the engine's settings,
// the context menu, navigation, local pages, downloads, web messages, ...),
// each in a file of its own. A component is made once the window's
// controller is there, registers what it needs with the engine (each
// handler under a token of its own, checked), hears the window's messages,
// and removes its handlers when it goes with the controller.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "backends/windows/user_texts.hpp"
#include "com_ptr.hpp"
#include "platform/platform.hpp"
#include "wide_text.hpp"

namespace pelikent::windows {

class DownloadsInFlight;
class WorkerRequests;

// What the window's components hand back to the window itself: the page's
// navigations and messages, whose handling is the window's.
class ViewEvents {
 public:
  virtual ~ViewEvents() = default;
  virtual HRESULT navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) = 0;
  virtual HRESULT content_loading() = 0;
  virtual HRESULT navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) = 0;
  // A web message of the top document.
  virtual void web_message(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
  virtual void frame_created(ICoreWebView2Frame* frame) = 0;
  // The engine would launch another program for an address of a scheme
  // that program registered (ICoreWebView2_18).
  virtual HRESULT launching_external(ICoreWebView2LaunchingExternalUriSchemeEventArgs* args) = 0;
  // The page called window.close().
  virtual void page_closes_window() = 0;
};

// What a component may use of its window; valid while the component lives.
struct ViewContext {
  HWND window = nullptr;
  ICoreWebView2Controller* controller = nullptr;
  ICoreWebView2* view = nullptr;
  ICoreWebView2Environment* environment = nullptr;
  const platform::Manifest* manifest = nullptr;
  const platform::WindowDefinition* definition = nullptr;
  // The engine's developer tools: on in a development build only.
  bool developer_tools = false;
  ViewEvents* events = nullptr;
  // The window's download hook, if it has one, and its downloads in flight.
  std::function<platform::DownloadHook*()> download_hook;
  std::shared_ptr<DownloadsInFlight> downloads;
  // The profile's one view that takes workers' requests for the local pages.
  WorkerRequests* workers = nullptr;
};

class WindowComponent {
 public:
  virtual ~WindowComponent() = default;
  // Every message of the window, before the window's own handling (which
  // still follows).
  virtual void window_message(UINT, WPARAM, LPARAM) {}
};

// A component, or why the window cannot go on without it: one whose
// registration fails is not made, and the window's view with it.
using WindowComponentMaker = platform::Result<std::unique_ptr<WindowComponent>> (*)(const ViewContext& context);

// One handler registered with the engine, removed again (by its own token)
// when this goes.
class EngineRegistration {
 public:
  EngineRegistration() = default;
  EngineRegistration(EngineRegistration&& other) noexcept : remove_(std::exchange(other.remove_, {})) {}
  EngineRegistration& operator=(EngineRegistration&& other) noexcept {
    if (this != &other) {
      reset();
      remove_ = std::exchange(other.remove_, {});
    }
    return *this;
  }
  EngineRegistration(const EngineRegistration&) = delete;
  EngineRegistration& operator=(const EngineRegistration&) = delete;
  ~EngineRegistration() { reset(); }

  // Registers `handler` with `source` through `add`: the engine's HRESULT.
  template <class Source, class Handler>
  HRESULT add(Source* source, HRESULT (STDMETHODCALLTYPE Source::*add)(Handler*, EventRegistrationToken*),
              HRESULT (STDMETHODCALLTYPE Source::*remove)(EventRegistrationToken), Handler* handler) {
    reset();
    EventRegistrationToken token{};
    const HRESULT added = (source->*add)(handler, &token);
    if (FAILED(added)) return added;
    remove_ = [kept = ComPtr<Source>(source), remove, token] { (void)(kept.get()->*remove)(token); };
    return S_OK;
  }

  void reset() {
    if (auto remove = std::exchange(remove_, {})) remove();
  }

 private:
  std::function<void()> remove_;
};

// The failure of a registration the window's safety rests on: its window,
// what failed, and the system's text and code.
inline std::string registration_failure(const ViewContext& context, std::string_view what, HRESULT result) {
  return "\"" + context.definition->label + "\"" + std::string(user_texts::view_not_safe) + std::string(what) + ": " +
         system_error_text(static_cast<unsigned long>(result));
}

// A failed registration the window goes on without, told on the standard
// error stream.
void report_registration_failure(const std::string& text);

}  // namespace pelikent::windows
