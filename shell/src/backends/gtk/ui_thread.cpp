#include "ui_thread.hpp"

#include <glib.h>

namespace pelikent::gtk {
namespace {

gboolean run_task(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

void attach_idle(std::function<void()> task) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_task, new std::function<void()>(std::move(task)), delete_task);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

}  // namespace

void run_on_ui_thread(std::function<void()> task) {
  // Like g_main_context_invoke on the default context, without its
  // "acquire and run here" path: once the loop has ended, a late worker
  // must not run UI code on its own thread.
  if (g_main_context_is_owner(g_main_context_default())) {
    task();
    return;
  }
  attach_idle(std::move(task));
}

void run_on_ui_thread_later(std::function<void()> task) { attach_idle(std::move(task)); }

}  // namespace pelikent::gtk
