// UTF-8 (the seam's text) and UTF-16 (Windows' text), and the strings that
// the engine hands out to be freed with CoTaskMemFree.
#pragma once

#include <string>
#include <string_view>

#include "webview2_header.hpp"

namespace pelikent::windows {

std::wstring wide(std::string_view utf8);
std::string utf8(std::wstring_view text);

// Takes an LPWSTR that the callee allocated; frees it.
class EngineString {
 public:
  EngineString() = default;
  EngineString(const EngineString&) = delete;
  EngineString& operator=(const EngineString&) = delete;
  ~EngineString() { CoTaskMemFree(text_); }
  LPWSTR* put() {
    CoTaskMemFree(text_);
    text_ = nullptr;
    return &text_;
  }
  std::string utf8() const { return text_ != nullptr ? windows::utf8(text_) : std::string(); }
  std::wstring_view view() const { return text_ != nullptr ? std::wstring_view(text_) : std::wstring_view(); }

 private:
  LPWSTR text_ = nullptr;
};

// A copy made with CoTaskMemAlloc, for out parameters the caller frees.
LPWSTR engine_copy(std::wstring_view text);

}  // namespace pelikent::windows
