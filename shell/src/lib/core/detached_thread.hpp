// Work that must not block the UI thread, handed to a thread of its own.
#pragma once

#include <functional>

#include "platform/platform.hpp"

namespace pelikent {

// Runs the task on a detached std::thread; fails with the system's reason
// when no thread can start.
platform::Result<> start_detached_thread(std::function<void()> task);

}  // namespace pelikent
