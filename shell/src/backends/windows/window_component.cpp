#include "window_component.hpp"

#include <cstdio>

namespace pelikent::windows {

void report_registration_failure(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

}  // namespace pelikent::windows
