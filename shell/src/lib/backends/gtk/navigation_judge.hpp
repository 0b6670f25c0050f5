// The UI process half of deciding top-level navigations: a peer-to-peer
// D-Bus server that the web process extension of every web process
// connects to, answering Judge(page id, address) on the UI thread (see
// navigation_channel.hpp). Only the current user's processes may connect.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gio/gio.h>

#include "platform/platform.hpp"

namespace pelikent::gtk {

class NavigationJudge {
 public:
  // Whether the page with this id may make a top-level request for `address`.
  using Judge = std::function<bool(guint64 page, std::string_view address)>;

  static platform::Result<std::unique_ptr<NavigationJudge>> start(Judge judge);
  ~NavigationJudge();
  NavigationJudge(const NavigationJudge&) = delete;
  NavigationJudge& operator=(const NavigationJudge&) = delete;

  // What the web processes connect to.
  const std::string& address() const { return address_; }

 private:
  explicit NavigationJudge(Judge judge) : judge_(std::move(judge)) {}
  static gboolean on_new_connection(GDBusServer*, GDBusConnection* connection, gpointer self);
  static void on_connection_closed(GDBusConnection* connection, gboolean, GError*, gpointer self);
  static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);

  struct Peer {
    GDBusConnection* connection;
    guint registration;
  };

  Judge judge_;
  GDBusNodeInfo* interface_ = nullptr;
  GDBusServer* server_ = nullptr;
  std::string address_;
  std::vector<Peer> peers_;
};

}  // namespace pelikent::gtk
