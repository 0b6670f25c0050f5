#include "window_component.hpp"

#include <cstdio>

namespace pelikent::windows {

void report_registration_failure(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace pelikent::windows
