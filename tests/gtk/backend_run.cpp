#include "backend_run.hpp"

#include <glib.h>

#include <fstream>
#include <string>

namespace pelikent::testing {
namespace {

gboolean run_task(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

gboolean run_check(gpointer data) {
  return (*static_cast<std::function<bool()>*>(data))() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

}  // namespace

BackendRun::BackendRun() {
  watchdog = [](platform::App&, int seconds, std::function<void()> on_ui_thread) {
    after(seconds * 1000, std::move(on_ui_thread));
  };
}

void after(int milliseconds, std::function<void()> task) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(milliseconds), run_task,
                     new std::function<void()>(std::move(task)),
                     [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void every(int milliseconds, std::function<bool()> check) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(milliseconds), run_check,
                     new std::function<bool()>(std::move(check)),
                     [](gpointer data) { delete static_cast<std::function<bool()>*>(data); });
}

long status_kib(std::string_view field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field)) return std::stol(line.substr(field.size()));
  return 0L;
}

}  // namespace pelikent::testing
