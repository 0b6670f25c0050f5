#include "core/detached_thread.hpp"

#include <system_error>
#include <thread>

namespace pelikent {

platform::Result<> start_detached_thread(std::function<void()> task) {
  try {
    std::thread(std::move(task)).detach();
  } catch (const std::system_error& e) {
    return platform::failure(e.what());
  }
  return {};
}

}  // namespace pelikent
