#include "navigation_judge.hpp"

#include <algorithm>

#include "navigation_channel.hpp"

namespace pelikent::gtk {
namespace {

std::string take_message(GError* error) {
  std::string text = error != nullptr ? error->message : "unknown error";
  g_clear_error(&error);
  return text;
}

}  // namespace

platform::Result<std::unique_ptr<NavigationJudge>> NavigationJudge::start(Judge judge) {
  std::unique_ptr<NavigationJudge> self(new NavigationJudge(std::move(judge)));
  GError* error = nullptr;
  self->interface_ = g_dbus_node_info_new_for_xml(navigation_channel::interface_xml, &error);
  if (self->interface_ == nullptr) return platform::failure("navigation channel: " + take_message(error));
  gchar* guid = g_dbus_generate_guid();
  // An abstract socket of a random name: nothing on disk to clean up.
  const std::string listen = std::string("unix:tmpdir=") + g_get_tmp_dir();
  self->server_ = g_dbus_server_new_sync(listen.c_str(), G_DBUS_SERVER_FLAGS_AUTHENTICATION_REQUIRE_SAME_USER, guid,
                                         nullptr, nullptr, &error);
  g_free(guid);
  if (self->server_ == nullptr) return platform::failure("navigation channel: " + take_message(error));
  self->address_ = g_dbus_server_get_client_address(self->server_);
  g_signal_connect(self->server_, "new-connection", G_CALLBACK(on_new_connection), self.get());
  g_dbus_server_start(self->server_);
  return self;
}

NavigationJudge::~NavigationJudge() {
  for (const Peer& peer : peers_) {
    g_signal_handlers_disconnect_by_data(peer.connection, this);
    g_dbus_connection_unregister_object(peer.connection, peer.registration);
    g_dbus_connection_close(peer.connection, nullptr, nullptr, nullptr);
    g_object_unref(peer.connection);
  }
  if (server_ != nullptr) {
    g_signal_handlers_disconnect_by_data(server_, this);
    g_dbus_server_stop(server_);
    g_object_unref(server_);
  }
  if (interface_ != nullptr) g_dbus_node_info_unref(interface_);
}

gboolean NavigationJudge::on_new_connection(GDBusServer*, GDBusConnection* connection, gpointer data) {
  auto& self = *static_cast<NavigationJudge*>(data);
  static const GDBusInterfaceVTable vtable = {on_method_call, nullptr, nullptr, {}};
  GError* error = nullptr;
  const guint registration = g_dbus_connection_register_object(
      connection, navigation_channel::object_path, self.interface_->interfaces[0], &vtable, &self, nullptr, &error);
  if (registration == 0) {
    g_warning("a web process could not be served: %s", take_message(error).c_str());
    return FALSE;
  }
  self.peers_.push_back({G_DBUS_CONNECTION(g_object_ref(connection)), registration});
  g_signal_connect(connection, "closed", G_CALLBACK(on_connection_closed), &self);
  return TRUE;
}

void NavigationJudge::on_connection_closed(GDBusConnection* connection, gboolean, GError*, gpointer data) {
  auto& self = *static_cast<NavigationJudge*>(data);
  const auto gone = std::ranges::find(self.peers_, connection, &Peer::connection);
  if (gone == self.peers_.end()) return;
  g_signal_handlers_disconnect_by_data(connection, &self);
  g_dbus_connection_unregister_object(connection, gone->registration);
  self.peers_.erase(gone);
  g_object_unref(connection);
}

void NavigationJudge::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto& self = *static_cast<NavigationJudge*>(data);
  if (g_strcmp0(method, navigation_channel::judge_method) != 0) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s",
                                          method);
    return;
  }
  guint64 page = 0;
  const gchar* address = nullptr;
  g_variant_get(parameters, "(t&s)", &page, &address);
  const bool allowed = self.judge_(page, address);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", allowed ? TRUE : FALSE));
}

}  // namespace pelikent::gtk
