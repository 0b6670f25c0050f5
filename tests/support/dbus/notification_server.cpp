#include "notification_server.hpp"

namespace pelikent::testing {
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

}  // namespace

NotificationServer::NotificationServer(Options options) : options_(std::move(options)) {
  thread_ = std::thread([this] { serve(); });
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return ready_; });
}

NotificationServer::~NotificationServer() {
  answer_all();
  g_main_loop_quit(loop_);
  thread_.join();
}

std::vector<NotificationServer::Received> NotificationServer::wait_for(std::size_t count) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::seconds(20), [&] { return received_.size() >= count; });
  return received_;
}

void NotificationServer::answer_all() {
  g_main_context_invoke(
      context_,
      [](gpointer data) -> gboolean {
        auto& self = *static_cast<NotificationServer*>(data);
        std::lock_guard lock(self.mutex_);
        for (GDBusMethodInvocation* call : self.held_) {
          g_dbus_method_invocation_return_value(call, g_variant_new("(u)", ++self.answered_));
        }
        self.held_.clear();
        return G_SOURCE_REMOVE;
      },
      this);
}

void NotificationServer::on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                 GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto& self = *static_cast<NotificationServer*>(data);
  if (g_strcmp0(method, "GetCapabilities") == 0 && self.options_.capabilities) {
    GVariantBuilder names;
    g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
    for (const std::string& name : *self.options_.capabilities) g_variant_builder_add(&names, "s", name.c_str());
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &names));
    return;
  }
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
  if (self.options_.hold_answers) {
    self.held_.push_back(invocation);
  } else {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ++self.answered_));
  }
  self.changed_.notify_all();
}

void NotificationServer::serve() {
  context_ = g_main_context_new();
  g_main_context_push_thread_default(context_);
  loop_ = g_main_loop_new(context_, FALSE);
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  GDBusConnection* bus = address == nullptr
                             ? nullptr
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
        g_variant_new("(su)", "org.freedesktop.Notifications", 4u /* no queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (owned != nullptr) {
      g_variant_get(owned, "(u)", &reply);
      g_variant_unref(owned);
    }
  }
  {
    std::lock_guard lock(mutex_);
    owned_ = reply == 1;  // primary owner
    ready_ = true;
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

}  // namespace pelikent::testing
