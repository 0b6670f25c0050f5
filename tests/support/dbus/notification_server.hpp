// A notification server of the test's own on the test's session bus: it
// owns org.freedesktop.Notifications on a connection and a thread of its
// own and notes every Notify. It can say which capabilities it has, and it
// can hold every call unanswered until the test lets it answer, as a hung
// or overloaded server does.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pelikent::testing {

class NotificationServer {
 public:
  struct Received {
    std::string summary;
    std::string body;
  };
  struct Options {
    // The answer to GetCapabilities; none: the method is unknown.
    std::optional<std::vector<std::string>> capabilities;
    // Every Notify waits for answer_all().
    bool hold_answers = false;
  };

  explicit NotificationServer(Options options);
  ~NotificationServer();
  NotificationServer(const NotificationServer&) = delete;
  NotificationServer& operator=(const NotificationServer&) = delete;

  // Whether it became the name's primary owner.
  bool owns_name() const { return owned_; }
  // Waits (at most 20 s) until `count` calls have come in; all seen so far.
  std::vector<Received> wait_for(std::size_t count);
  // Answers every call held so far.
  void answer_all();

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data);
  void serve();

  Options options_;
  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;
  bool owned_ = false;
  std::vector<Received> received_;
  std::vector<GDBusMethodInvocation*> held_;
  guint answered_ = 0;
};

}  // namespace pelikent::testing
