#include "navigation_judge.hpp"

#include <algorithm>
#include <utility>
#include <cerrno>

#include <glib-unix.h>
#include <sys/socket.h>
#include <unistd.h>

#include "navigation_channel.hpp"
#include "user_texts.hpp"

namespace pelikent::gtk {
namespace {

std::string take_message(GError* error) {
  std::string text = error != nullptr ? error->message : "unknown error";
  g_clear_error(&error);
  return text;
}

// Out of descriptors: how long to leave the queue alone before trying again.
constexpr guint resume_after_ms = 200;
// Connections taken per wake-up, so that a queue full of them never holds
// up the main loop for long.
constexpr int accepted_per_wake = 16;

bool peer_is_this_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer && peer.uid == geteuid();
}

std::string random_token() {
  std::string token;
  while (token.size() < NavigationJudge::token_size) {
    gchar* guid = g_dbus_generate_guid();  // 32 hex digits from GLib's random source
    token += guid;
    g_free(guid);
  }
  token.resize(NavigationJudge::token_size);
  return token;
}

bool same_token(const std::string& heard, const std::string& token) {
  if (heard.size() != token.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < token.size(); ++i) difference |= static_cast<unsigned char>(heard[i] ^ token[i]);
  return difference == 0;
}

}  // namespace

// A connection that has not said the token yet: no thread, only a watch.
struct NavigationJudge::Greeting {
  NavigationJudge* judge;
  int fd;
  std::string heard;
  GSource* readable = nullptr;
  GSource* late = nullptr;
};

// A connection being authenticated: cancelled when it takes too long.
struct NavigationJudge::Setup {
  NavigationJudge* judge;
  GCancellable* cancellable;
  GIOStream* stream;
  GSource* late_source;
};

GSource* NavigationJudge::listen() {
  GSource* source = g_unix_fd_source_new(socket_.fd(), G_IO_IN);
  g_source_set_callback(source, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(on_listener_ready)), this,
                        nullptr);
  g_source_attach(source, context_);
  return source;
}

GSource* NavigationJudge::after_ms(guint milliseconds, GSourceFunc function, gpointer data) {
  GSource* source = g_timeout_source_new(milliseconds);
  g_source_set_callback(source, function, data, nullptr);
  g_source_attach(source, context_);
  return source;
}

void NavigationJudge::drop(GSource*& source) {
  if (source == nullptr) return;
  g_source_destroy(source);
  g_source_unref(std::exchange(source, nullptr));
}

platform::Result<std::unique_ptr<NavigationJudge>> NavigationJudge::start(Judge judge) {
  std::unique_ptr<NavigationJudge> self(new NavigationJudge(std::move(judge)));
  GError* error = nullptr;
  self->interface_ = g_dbus_node_info_new_for_xml(navigation_channel::interface_xml, &error);
  if (self->interface_ == nullptr)
    return platform::failure(std::string(user_texts::navigation_channel_not_opened) + take_message(error));
  if (platform::Result<> opened = self->socket_.open(); !opened)
    return platform::failure(std::string(user_texts::navigation_channel_not_opened) + opened.error());
  gchar* guid = g_dbus_generate_guid();
  self->guid_ = guid;
  g_free(guid);
  self->token_ = random_token();
  // The kernel's word on the peer is checked before the handshake, and the
  // handshake's own (EXTERNAL) must agree.
  self->observer_ = g_dbus_auth_observer_new();
  g_signal_connect(self->observer_, "authorize-authenticated-peer", G_CALLBACK(on_authorize_peer), nullptr);
  g_signal_connect(self->observer_, "allow-mechanism", G_CALLBACK(on_allow_mechanism), nullptr);
  gchar* escaped = g_dbus_address_escape_value(self->socket_.path().c_str());
  self->address_ = std::string("unix:path=") + escaped;
  g_free(escaped);
  self->context_ = g_main_context_ref_thread_default();
  self->listen_source_ = self->listen();
  return self;
}

NavigationJudge::~NavigationJudge() {
  drop(listen_source_);
  drop(resume_source_);
  for (Greeting* greeting : std::vector(greeting_)) end_greeting(greeting, true);
  for (Setup* setup : setting_up_) {
    // Its callback still comes, and finds it orphaned.
    setup->judge = nullptr;
    g_cancellable_cancel(setup->cancellable);
    drop(setup->late_source);
  }
  for (const Peer& peer : peers_) {
    g_signal_handlers_disconnect_by_data(peer.connection, this);
    g_dbus_connection_unregister_object(peer.connection, peer.registration);
    g_dbus_connection_close(peer.connection, nullptr, nullptr, nullptr);
    g_object_unref(peer.connection);
  }
  if (observer_ != nullptr) g_object_unref(observer_);
  if (interface_ != nullptr) g_dbus_node_info_unref(interface_);
  if (context_ != nullptr) g_main_context_unref(context_);
}

gboolean NavigationJudge::on_listener_ready(gint, GIOCondition, gpointer data) {
  auto& self = *static_cast<NavigationJudge*>(data);
  self.accept_waiting();
  return self.listen_source_ != nullptr ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

gboolean NavigationJudge::on_accepting_again(gpointer data) {
  auto& self = *static_cast<NavigationJudge*>(data);
  g_source_unref(std::exchange(self.resume_source_, nullptr));
  self.listen_source_ = self.listen();
  return G_SOURCE_REMOVE;
}

void NavigationJudge::accept_waiting() {
  for (int taken = 0; taken < accepted_per_wake; ++taken) {
    const int fd = accept4(socket_.fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // Out of descriptors (or memory): the queue stays readable, so wait a
      // moment rather than spin on it.
      if (!told_out_of_descriptors_) {
        g_warning("the navigation channel cannot take connections for now: %s", g_strerror(errno));
        told_out_of_descriptors_ = true;
      }
      g_source_unref(std::exchange(listen_source_, nullptr));  // destroyed by the caller's return
      resume_source_ = after_ms(resume_after_ms, on_accepting_again, this);
      return;
    }
    // Nothing of another user's is read, and no thread is started for it.
    if (!peer_is_this_user(fd)) {
      close(fd);
      continue;
    }
    greet(fd);
  }
}

void NavigationJudge::greet(int fd) {
  auto* greeting = new Greeting{this, fd, {}};
  // A web process has said it with its connection: most often it is there.
  if (!hear(greeting)) return;
  if (greeting_.size() >= most_greeting) end_greeting(greeting_.front(), true);
  greeting->readable = g_unix_fd_source_new(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
  g_source_set_callback(greeting->readable,
                        reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(on_greeting_readable)), greeting,
                        nullptr);
  g_source_attach(greeting->readable, context_);
  greeting->late = after_ms(setup_seconds * 1000u, on_greeting_late, greeting);
  greeting_.push_back(greeting);
}

bool NavigationJudge::hear(Greeting* greeting) {
  char buffer[token_size];
  while (greeting->heard.size() < token_size) {
    // Never past the token: what follows is the D-Bus handshake's.
    const ssize_t got = recv(greeting->fd, buffer, token_size - greeting->heard.size(), MSG_DONTWAIT);
    if (got > 0) {
      greeting->heard.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    end_greeting(greeting, true);  // closed, or broken, before the token
    return false;
  }
  const bool proven = same_token(greeting->heard, token_);
  const bool room = setting_up_.size() < static_cast<std::size_t>(most_setting_up) && peers_.size() < most_peers;
  const int fd = greeting->fd;
  end_greeting(greeting, !(proven && room));
  if (proven && room) set_up(fd);
  return false;
}

void NavigationJudge::end_greeting(Greeting* greeting, bool close_it) {
  std::erase(greeting_, greeting);
  drop(greeting->readable);
  drop(greeting->late);
  if (close_it) close(greeting->fd);
  delete greeting;
}

gboolean NavigationJudge::on_greeting_readable(gint, GIOCondition, gpointer data) {
  auto* greeting = static_cast<Greeting*>(data);
  // Its source is destroyed with it when it is done with; then nothing of it
  // may be touched after hear().
  greeting->judge->hear(greeting);
  return G_SOURCE_CONTINUE;
}

gboolean NavigationJudge::on_greeting_late(gpointer data) {
  auto* greeting = static_cast<Greeting*>(data);
  g_source_unref(std::exchange(greeting->late, nullptr));
  greeting->judge->end_greeting(greeting, true);
  return G_SOURCE_REMOVE;
}

void NavigationJudge::set_up(int fd) {
  GError* error = nullptr;
  GSocket* socket = g_socket_new_from_fd(fd, &error);
  if (socket == nullptr) {
    close(fd);
    g_clear_error(&error);
    return;
  }
  GSocketConnection* stream = g_socket_connection_factory_create_connection(socket);
  g_object_unref(socket);
  auto* setup = new Setup{this, g_cancellable_new(), G_IO_STREAM(stream), nullptr};
  setup->late_source = after_ms(setup_seconds * 1000u, on_setup_late, setup);
  setting_up_.push_back(setup);
  g_dbus_connection_new(setup->stream, guid_.c_str(),
                        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_SERVER |
                                                          G_DBUS_CONNECTION_FLAGS_DELAY_MESSAGE_PROCESSING),
                        observer_, setup->cancellable, on_connection_made, setup);
}

gboolean NavigationJudge::on_setup_late(gpointer data) {
  auto* setup = static_cast<Setup*>(data);
  g_source_unref(std::exchange(setup->late_source, nullptr));
  // The handshake's thread gives up on a cancelled, shut socket (a stream in
  // use cannot be closed from here); its callback tidies up.
  g_cancellable_cancel(setup->cancellable);
  (void)g_socket_shutdown(g_socket_connection_get_socket(G_SOCKET_CONNECTION(setup->stream)), TRUE, TRUE, nullptr);
  return G_SOURCE_REMOVE;
}

void NavigationJudge::on_connection_made(GObject*, GAsyncResult* result, gpointer data) {
  auto* setup = static_cast<Setup*>(data);
  GDBusConnection* connection = g_dbus_connection_new_finish(result, nullptr);
  drop(setup->late_source);
  NavigationJudge* self = setup->judge;
  if (self != nullptr) std::erase(self->setting_up_, setup);
  g_object_unref(setup->cancellable);
  g_object_unref(setup->stream);
  delete setup;
  if (connection == nullptr) return;  // said nothing: a flood must not fill the standard error
  if (self == nullptr) {
    g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
    g_object_unref(connection);
    return;
  }
  self->serve(connection);
}

void NavigationJudge::serve(GDBusConnection* connection) {
  static const GDBusInterfaceVTable vtable = {on_method_call, nullptr, nullptr, {}};
  GError* error = nullptr;
  const guint registration = g_dbus_connection_register_object(
      connection, navigation_channel::object_path, interface_->interfaces[0], &vtable, this, nullptr, &error);
  if (registration == 0) {
    g_warning("a web process could not be served: %s", take_message(error).c_str());
    g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
    g_object_unref(connection);
    return;
  }
  peers_.push_back({connection, registration});
  g_signal_connect(connection, "closed", G_CALLBACK(on_connection_closed), this);
  g_dbus_connection_start_message_processing(connection);
}

gboolean NavigationJudge::on_authorize_peer(GDBusAuthObserver*, GIOStream*, GCredentials* credentials, gpointer) {
  return credentials != nullptr && g_credentials_get_unix_user(credentials, nullptr) == geteuid();
}

gboolean NavigationJudge::on_allow_mechanism(GDBusAuthObserver*, const gchar* mechanism, gpointer) {
  return g_strcmp0(mechanism, "EXTERNAL") == 0;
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
