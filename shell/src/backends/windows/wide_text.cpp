#include "backends/windows/wide_text.hpp"

#include <cstdio>

#include "files/files.hpp"

namespace pelikent::windows {

std::string system_error_text(unsigned long code) {
  const std::string text = files::system_message(code);
  char number[24];
  std::snprintf(number, sizeof number, "0x%08lx", code);
  if (text.empty()) return number;
  return text + " (" + number + ")";
}

}  // namespace pelikent::windows
