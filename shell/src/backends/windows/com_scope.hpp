// COM for the calling thread while a scope runs: a shell call (the shell
// hands some work to its extensions through COM, which must be initialised
// first), or the UI thread's whole message loop.
#pragma once

#include <objbase.h>

namespace pelikent::windows {

class ComScope {
 public:
  explicit ComScope(DWORD model = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)
      : result_(CoInitializeEx(nullptr, model)) {}
  ~ComScope() {
    // S_FALSE (already initialised here) is counted too; RPC_E_CHANGED_MODE
    // (a multi-threaded apartment) is not.
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  // Whether COM is there for this scope (RPC_E_CHANGED_MODE: it is not).
  bool started() const { return SUCCEEDED(result_); }

 private:
  HRESULT result_;
};

}  // namespace pelikent::windows
