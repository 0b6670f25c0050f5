// The WebView2 SDK's event and completion handlers as COM objects around a
// std::function. Nothing is thrown out of Invoke: a handler that throws
// would cross the engine's C boundary. While one runs, the program is
// inside an engine event (engine_events.hpp).
#pragma once

#include <functional>
#include <utility>

#include "com_object.hpp"
#include "com_ptr.hpp"
#include "engine_events.hpp"

namespace pelikent::windows {

template <class Signature>
struct InvokeOf;
template <class Interface, class... Args>
struct InvokeOf<HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> {
  using Function = std::function<HRESULT(Args...)>;
};

template <class Interface, const IID& iid, class Function = typename InvokeOf<decltype(&Interface::Invoke)>::Function>
class Callback;

template <class Interface, const IID& iid, class... Args>
class Callback<Interface, iid, std::function<HRESULT(Args...)>> final
    : public ComObject<Callback<Interface, iid, std::function<HRESULT(Args...)>>, Interface, iid> {
 public:
  explicit Callback(std::function<HRESULT(Args...)> function) : function_(std::move(function)) {}

  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    const EngineEventScope inside;
    try {
      return function_(args...);
    } catch (...) {
      return E_UNEXPECTED;
    }
  }

 private:
  std::function<HRESULT(Args...)> function_;
};

// A new handler object, owned by the returned pointer.
template <class Interface, const IID& iid, class Function>
ComPtr<Interface> make_callback(Function&& function) {
  return ComPtr<Interface>::adopt(new Callback<Interface, iid>(std::forward<Function>(function)));
}

}  // namespace pelikent::windows

// make_callback for an SDK handler interface, by its name alone.
#define PELIKENT_CALLBACK(Interface, ...) ::pelikent::windows::make_callback<Interface, IID_##Interface>(__VA_ARGS__)
