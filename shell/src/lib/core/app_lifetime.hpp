// Worker threads (the splash handover, the delayed print) sleep and then
// ask the App for something. The App may be gone by then: the program ends
// 450 ms after a print window's load, or before the splash minimum. They
// reach it only through this, which the end of the run closes.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "platform/platform.hpp"

namespace pelikent {

class AppLifetime {
 public:
  // The lifetime of `app`, made on first use. UI thread.
  static std::shared_ptr<AppLifetime> of(platform::App& app);
  // The run of `app` has ended: waits for a worker that is using it, then
  // turns every later use away. UI thread, before the App goes.
  static void end(platform::App& app);

  // Runs `use` with the App unless its run has ended. Any thread.
  bool use(const std::function<void(platform::App&)>& use);

  explicit AppLifetime(platform::App& app) : app_(&app) {}

 private:
  std::mutex mutex_;
  platform::App* app_;  // none once ended
};

}  // namespace pelikent
