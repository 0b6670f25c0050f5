// Notification bodies and servers that read markup: a file named with "<b>"
// and "&" shows as typed. A server of the test's own on the test's session
// bus says whether it reads markup and notes every body it gets.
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

constexpr const char* server_xml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
  </interface>
</node>)";

class Server {
 public:
  explicit Server(std::vector<std::string> capabilities) : capabilities_(std::move(capabilities)) {
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return ready_; });
  }
  ~Server() {
    g_main_loop_quit(loop_);
    thread_.join();
  }
  bool owns_name() const { return owned_; }
  std::vector<std::string> wait_for_bodies(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return bodies_.size() >= count; });
    return bodies_;
  }

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto& self = *static_cast<Server*>(data);
    if (g_strcmp0(method, "GetCapabilities") == 0) {
      GVariantBuilder names;
      g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
      for (const std::string& name : self.capabilities_) g_variant_builder_add(&names, "s", name.c_str());
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &names));
      return;
    }
    const gchar* body = nullptr;
    g_variant_get_child(parameters, 4, "&s", &body);
    {
      std::lock_guard lock(self.mutex_);
      self.bodies_.emplace_back(body);
      self.changed_.notify_all();
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
  }

  void serve() {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GDBusConnection* bus =
        address == nullptr ? nullptr
                           : g_dbus_connection_new_for_address_sync(
                                 address,
                                 static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                 nullptr, nullptr, nullptr);
    g_free(address);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(server_xml, nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    guint reply = 0;
    if (bus != nullptr) {
      g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0], &vtable, this,
                                        nullptr, nullptr);
      GVariant* owned = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.Notifications", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
          -1, nullptr, nullptr);
      if (owned != nullptr) {
        g_variant_get(owned, "(u)", &reply);
        g_variant_unref(owned);
      }
    }
    {
      std::lock_guard lock(mutex_);
      owned_ = reply == 1;
      ready_ = true;
      changed_.notify_all();
    }
    g_main_loop_run(loop_);
    if (bus != nullptr) {
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_dbus_node_info_unref(node);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  std::vector<std::string> capabilities_;
  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;
  bool owned_ = false;
  std::vector<std::string> bodies_;
};

// Runs this thread's main context until the capabilities are known.
BodyMarkup learn_capabilities() {
  ask_notification_capabilities();
  for (int turn = 0; turn < 2000 && notification_body_markup() == BodyMarkup::unknown; ++turn)
    g_main_context_iteration(nullptr, FALSE), g_usleep(5000);
  return notification_body_markup();
}

const std::string typed = "<b>fatura</b> & dekont.pdf İndirilenler klasörüne kaydedildi.";

TEST(NotificationMarkup, AServerThatReadsMarkupGetsTheBodyEscaped) {
  Server server({"body", "body-markup", "actions"});
  ASSERT_TRUE(server.owns_name());
  EXPECT_EQ(learn_capabilities(), BodyMarkup::read);
  ASSERT_TRUE(show_notification("İndirme tamamlandı", typed));
  EXPECT_EQ(server.wait_for_bodies(1),
            std::vector<std::string>{"&lt;b&gt;fatura&lt;/b&gt; &amp; dekont.pdf İndirilenler klasörüne kaydedildi."});
}

TEST(NotificationMarkup, AServerThatShowsPlainTextGetsItAsTyped) {
  Server server({"body", "actions"});
  ASSERT_TRUE(server.owns_name());
  EXPECT_EQ(learn_capabilities(), BodyMarkup::plain);
  ASSERT_TRUE(show_notification("İndirme tamamlandı", typed));
  EXPECT_EQ(server.wait_for_bodies(1), std::vector<std::string>{typed});
}

TEST(NotificationMarkup, EscapingTable) {
  const struct {
    std::string body;
    BodyMarkup markup;
    std::string sent;
  } cases[] = {
      {"a & b <c> d", BodyMarkup::read, "a &amp; b &lt;c&gt; d"},
      {"a & b <c> d", BodyMarkup::unknown, "a &amp; b &lt;c&gt; d"},
      {"a & b <c> d", BodyMarkup::plain, "a & b <c> d"},
      {"&amp; \"'", BodyMarkup::read, "&amp;amp; \"'"},
      {"çğü İ", BodyMarkup::read, "çğü İ"},
  };
  for (const auto& c : cases) EXPECT_EQ(notification_body_text(c.body, c.markup), c.sent) << c.body;
}

}  // namespace
}  // namespace pelikent::gtk
