#include "core/app_lifetime.hpp"

#include <map>

namespace pelikent {
namespace {

std::mutex registry_mutex;

std::map<platform::App*, std::shared_ptr<AppLifetime>>& registry() {
  static auto* lifetimes = new std::map<platform::App*, std::shared_ptr<AppLifetime>>();  // outlives exit()
  return *lifetimes;
}

}  // namespace

std::shared_ptr<AppLifetime> AppLifetime::of(platform::App& app) {
  std::lock_guard lock(registry_mutex);
  auto& lifetime = registry()[&app];
  if (!lifetime) lifetime = std::make_shared<AppLifetime>(app);
  return lifetime;
}

void AppLifetime::end(platform::App& app) {
  std::shared_ptr<AppLifetime> lifetime;
  {
    std::lock_guard lock(registry_mutex);
    const auto found = registry().find(&app);
    if (found == registry().end()) return;
    lifetime = std::move(found->second);
    registry().erase(found);
  }
  std::lock_guard lock(lifetime->mutex_);
  lifetime->app_ = nullptr;
}

bool AppLifetime::use(const std::function<void(platform::App&)>& use) {
  std::lock_guard lock(mutex_);
  if (app_ == nullptr) return false;
  use(*app_);
  return true;
}

}  // namespace pelikent
