// Text across the engine's boundary: UTF-8 (the seam's) and UTF-16 (the
// engine's, see wide_text.hpp), and the strings the engine hands out to be
// freed with CoTaskMemFree.
#pragma once

#include <string>
#include <string_view>

#include "webview2_header.hpp"
#include "wide_text.hpp"

namespace pelikent::windows {

inline std::wstring wide(std::string_view utf8_text) { return wide_from_utf8(utf8_text); }
inline std::string utf8(std::wstring_view text) { return utf8_from_wide(text); }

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
  std::string utf8() const { return text_ != nullptr ? utf8_from_wide(text_) : std::string(); }
  std::wstring_view view() const { return text_ != nullptr ? std::wstring_view(text_) : std::wstring_view(); }

 private:
  LPWSTR text_ = nullptr;
};

// A copy made with CoTaskMemAlloc, for out parameters the caller frees.
LPWSTR engine_copy(std::wstring_view text);

}  // namespace pelikent::windows
