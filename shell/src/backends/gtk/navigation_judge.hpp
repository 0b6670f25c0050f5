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
// started for it, and one of another user is closed at once; when the
// process runs out of descriptors it stops accepting for a moment instead
// of spinning, and says so once.
//
// The user's other processes may connect as well, and as many times as they
// like: a slot of the judge's must not be theirs to take, or a web process
// that starts later finds none and refuses every navigation. So the shell's
// own web processes prove themselves first: each gets the judge's token (a
// random text made for this run) in its initialization data, which no other
// process is handed, and says it as the first bytes of its connection.
// Only a connection that has said it is set up (the D-Bus handshake, with
// its thread) and kept as a peer. Connections that have not said it yet are
// watched without a thread, a few dozen at most, each for a few seconds: a
// new one pushes the oldest out. A web process says its token together with
// its connection, so it is read before it could be pushed out by others; a
// process pushed out all the same connects again at its next question
// (web_process/navigation_extension.cpp).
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
  // What they say first on the connection, before the D-Bus handshake:
  // `token_size` characters.
  const std::string& token() const { return token_; }
  static constexpr std::size_t token_size = 64;

  // Connections authenticated (or being) at most at once; the rest wait in
  // the socket's queue or are closed.
  static constexpr int most_setting_up = 8;
  // How long one connection may take to authenticate.
  static constexpr int setup_seconds = 5;
  // Connections kept at most: a few web processes, with room to spare.
  static constexpr std::size_t most_peers = 64;
  // Connections watched at most until they say the token; the oldest makes
  // room for a new one.
  static constexpr std::size_t most_greeting = 64;

 private:
  explicit NavigationJudge(Judge judge) : judge_(std::move(judge)) {}
  struct Setup;
  struct Greeting;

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
  void greet(int fd);
  // Reads what the connection has said of the token; false once it is done
  // with (set up, or closed).
  bool hear(Greeting* greeting);
  void end_greeting(Greeting* greeting, bool close_it);
  static gboolean on_greeting_readable(gint fd, GIOCondition, gpointer greeting);
  static gboolean on_greeting_late(gpointer greeting);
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
  std::string token_;
  std::vector<Greeting*> greeting_;  // the oldest first
  std::vector<Setup*> setting_up_;
  std::vector<Peer> peers_;
};

}  // namespace pelikent::gtk
