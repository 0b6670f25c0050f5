#include "core/fatal.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/platform.hpp"

namespace pelikent {

void stop_with_message(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  platform::show_fatal_message(message);
  std::exit(EXIT_FAILURE);
}

}  // namespace pelikent
