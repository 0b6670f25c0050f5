// Desktop notifications against a notification server of the test's own on
// the test's session bus: one that holds every call unanswered until the
// test lets it answer, as a hung or overloaded server does.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desktop_services.hpp"

namespace pelikent::gtk {
namespace {

constexpr const char* notifications_xml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
  </interface>
</node>)";

struct Received {
  std::string summary;
  std::string body;
};

// Owns org.freedesktop.Notifications on a connection and a thread of its
// own, notes every Notify and answers only when told to.
class HoldingServer {
 public:
  HoldingServer() {
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return owned_ || failed_; });
  }

  ~HoldingServer() {
    answer_all();
    g_main_loop_quit(loop_);
    thread_.join();
  }

  bool owns_name() const { return owned_; }

  // Waits until `count` calls have come in.
  std::vector<Received> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return received_.size() >= count; });
    return received_;
  }

  void answer_all() {
    g_main_context_invoke(context_, [](gpointer data) -> gboolean {
      auto& self = *static_cast<HoldingServer*>(data);
      std::lock_guard lock(self.mutex_);
      for (GDBusMethodInvocation* call : self.held_) {
        g_dbus_method_invocation_return_value(call, g_variant_new("(u)", ++self.answered_));
      }
      self.held_.clear();
      return G_SOURCE_REMOVE;
    }, this);
  }

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto& self = *static_cast<HoldingServer*>(data);
    if (g_strcmp0(method, "Notify") != 0) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
      return;
    }
    const gchar* summary = nullptr;
    const gchar* body = nullptr;
    g_variant_get_child(parameters, 3, "&s", &summary);
    g_variant_get_child(parameters, 4, "&s", &body);
    std::lock_guard lock(self.mutex_);
    self.received_.push_back({summary, body});
    self.held_.push_back(invocation);
    self.changed_.notify_all();
  }

  void serve() {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    GDBusConnection* bus =
        address == nullptr ? nullptr
                           : g_dbus_connection_new_for_address_sync(
                                 address,
                                 static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                 nullptr, nullptr, &error);
    g_free(address);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(notifications_xml, nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    if (bus != nullptr)
      g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0], &vtable, this,
                                        nullptr, nullptr);
    GVariant* owned = bus == nullptr ? nullptr
                                     : g_dbus_connection_call_sync(
                                           bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus", "RequestName",
                                           g_variant_new("(su)", "org.freedesktop.Notifications", 4u /* no queue */),
                                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    guint reply = 0;
    if (owned != nullptr) {
      g_variant_get(owned, "(u)", &reply);
      g_variant_unref(owned);
    }
    g_clear_error(&error);
    {
      std::lock_guard lock(mutex_);
      owned_ = reply == 1;  // primary owner
      failed_ = !owned_;
      changed_.notify_all();
    }
    g_main_loop_run(loop_);
    // Calls still held are answered by answer_all before the loop ends.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    if (bus != nullptr) {
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_dbus_node_info_unref(node);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool owned_ = false;
  bool failed_ = false;
  std::vector<Received> received_;
  std::vector<GDBusMethodInvocation*> held_;
  guint answered_ = 0;
};

// Each show_notification returns before the server has answered anything:
// a caller that waited for the answer would come back only with the
// server's answer or with a timeout error. The server gets every call, in
// the order they were made, with its title and body as given.
TEST(Notifications, AreHandedToTheServerWithoutWaitingForItsAnswerAndArriveInOrder) {
  HoldingServer server;
  ASSERT_TRUE(server.owns_name());
  const std::vector<Received> sent = {
      {"İndirme tamamlandı", "belge.pdf İndirilenler klasörüne kaydedildi."},
      {"İndirme tamamlandı", "belge (2).pdf İndirilenler klasörüne kaydedildi."},
      {"İndirme tamamlanamadı", "Dosya kaydedilemedi; yeniden deneyin."},
  };
  for (const Received& notification : sent) {
    const platform::Result<> shown = show_notification(notification.summary, notification.body);
    ASSERT_TRUE(shown.has_value()) << shown.error();
  }
  const std::vector<Received> received = server.wait_for(sent.size());
  ASSERT_EQ(received.size(), sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(received[i].summary, sent[i].summary) << i;
    EXPECT_EQ(received[i].body, sent[i].body) << i;
  }
}

// With nobody owning the name the bus refuses the call; that is no failure
// of the caller's (a notification that cannot be shown is ignored).
TEST(Notifications, WithoutAServerTheCallIsStillNoError) {
  const platform::Result<> shown = show_notification("İndirme tamamlandı", "x İndirilenler klasörüne kaydedildi.");
  EXPECT_TRUE(shown.has_value()) << shown.error();
}

}  // namespace
}  // namespace pelikent::gtk
