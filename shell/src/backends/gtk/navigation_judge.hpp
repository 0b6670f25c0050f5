// The UI process half of deciding top-level navigations: a peer-to-peer
// D-Bus server that the web process extension of every web process
// connects to, answering Judge(page id, address) on the UI thread (see
// navigation_channel.hpp).
//
// Only the current user's processes reach it, and nobody can make it cost
// the shell its descriptors, threads or main loop: it listens on a path
// socket in a folder of its own that only the user can enter (in the
// runtime folder, judge_socket.hpp); each connection's peer is checked by
// the kernel's record of its user before anything is read or a thread is
// started for it, and one of another user is closed at once; at most a few
// connections are set up (authenticated) at a time, each within a time
// limit, and at most a few dozen stay; when the process runs out of
// descriptors it stops accepting for a moment instead of spinning, and says
// so once.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gio/gio.h>

#include "judge_socket.hpp"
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

  // What the web processes connect to (a D-Bus address).
  const std::string& address() const { return address_; }

  // Connections authenticated (or being) at most at once; the rest wait in
  // the socket's queue or are closed.
  static constexpr int most_setting_up = 8;
  // How long one connection may take to authenticate.
  static constexpr int setup_seconds = 5;
  // Connections kept at most: a few web processes, with room to spare.
  static constexpr std::size_t most_peers = 64;

 private:
  explicit NavigationJudge(Judge judge) : judge_(std::move(judge)) {}
  struct Setup;

  static gboolean on_listener_ready(gint fd, GIOCondition, gpointer self);
  static gboolean on_accepting_again(gpointer self);
  static void on_connection_made(GObject*, GAsyncResult* result, gpointer setup);
  static gboolean on_setup_late(gpointer setup);
  static gboolean on_authorize_peer(GDBusAuthObserver*, GIOStream*, GCredentials* credentials, gpointer);
  static gboolean on_allow_mechanism(GDBusAuthObserver*, const gchar* mechanism, gpointer);
  static void on_connection_closed(GDBusConnection* connection, gboolean, GError*, gpointer self);
  static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);

  GSource* listen();
  GSource* after_ms(guint milliseconds, GSourceFunc function, gpointer data);
  static void drop(GSource*& source);
  void accept_waiting();
  void set_up(int fd);
  void serve(GDBusConnection* connection);

  struct Peer {
    GDBusConnection* connection;
    guint registration;
  };

  Judge judge_;
  GDBusNodeInfo* interface_ = nullptr;
  GDBusAuthObserver* observer_ = nullptr;
  std::string guid_;
  JudgeSocket socket_;
  // The main context of the thread that started the judge: its sources go there.
  GMainContext* context_ = nullptr;
  GSource* listen_source_ = nullptr;
  GSource* resume_source_ = nullptr;
  bool told_out_of_descriptors_ = false;
  std::string address_;
  std::vector<Setup*> setting_up_;
  std::vector<Peer> peers_;
};

}  // namespace pelikent::gtk
