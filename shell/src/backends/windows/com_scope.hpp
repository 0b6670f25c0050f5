// COM for the calling thread while a shell call runs: the shell hands some
// work to its extensions through COM, which must be initialised first.
#pragma once

#include <objbase.h>

namespace pelikent::windows {

class ComScope {
 public:
  ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComScope() {
    // S_FALSE (already initialised here) is counted too; RPC_E_CHANGED_MODE
    // (a multi-threaded apartment) is not.
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT result_;
};

}  // namespace pelikent::windows
