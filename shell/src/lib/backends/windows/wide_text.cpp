#include "backends/windows/wide_text.hpp"

#include <windows.h>

#include <cstdio>

namespace pelikent::windows {

std::string system_error_text(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length ? std::wstring(buffer, length) : std::wstring();
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  char number[24];
  std::snprintf(number, sizeof number, "0x%08lx", code);
  if (text.empty()) return number;
  return utf8_from_wide(text) + " (" + number + ")";
}

}  // namespace pelikent::windows
