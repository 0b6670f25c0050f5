// Carrying requests from any thread over to the UI thread (the thread that
// runs the default main context's loop).
#pragma once

#include <functional>

namespace pelikent::gtk {

// Runs `task` on the UI thread: at once when called there, otherwise from an
// idle source of the default main context. Never waits for it.
void run_on_ui_thread(std::function<void()> task);

// Runs `task` on the UI thread from an idle source, even when called there:
// for work that must not happen inside the signal handler that asks for it
// (destroying the window whose handler is running).
void run_on_ui_thread_later(std::function<void()> task);

}  // namespace pelikent::gtk
