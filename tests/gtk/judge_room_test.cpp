// The user's other processes may connect to the navigation judge as often as
// they like, and idle there, some of them after a whole D-Bus handshake:
// a web process that the shell starts afterwards still gets its connection,
// and its window still navigates (each top-level request judged by the
// window's hook).
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "backend_run.hpp"

namespace pelikent::testing {
namespace {

constexpr int idle_connections = 100;
// Of them, these try the D-Bus handshake as any process of the user's can;
// the rest only connect.
constexpr int handshaking = 80;

int connect_to(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Another process of the user's: keeps `idle_connections` connections to
// the judge at `path` open, connecting again whenever one is closed, and
// writes a byte to `ready` once every one of them has been tried once.
[[noreturn]] void hold_connections(const std::string& path, int ready) {
  struct Holder {
    std::string path;
    int ready;
    int tried = 0;
    bool told = false;
    std::vector<GDBusConnection*> peers = std::vector<GDBusConnection*>(handshaking, nullptr);
    std::vector<bool> trying = std::vector<bool>(handshaking, false);
    std::vector<int> plain = std::vector<int>(idle_connections - handshaking, -1);
  };
  static Holder holder;
  holder.path = path;
  holder.ready = ready;
  const std::string address = "unix:path=" + path;
  static std::string kept_address;
  kept_address = address;
  const auto tried_one = [] {
    if (++holder.tried >= idle_connections && !holder.told) {
      holder.told = true;
      (void)!write(holder.ready, "r", 1);
    }
  };
  static void (*tried_once)() = +tried_one;
  const auto tick = [](gpointer) -> gboolean {
    for (int& fd : holder.plain) {
      char byte = 0;
      if (fd >= 0 && recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) != 0) continue;  // still open (or data)
      if (fd >= 0) close(fd);
      const bool first = fd == -1;
      fd = connect_to(holder.path);
      if (first) tried_once();
      if (fd < 0) fd = -2;
    }
    for (int i = 0; i < handshaking; ++i) {
      GDBusConnection*& peer = holder.peers[i];
      if (peer != nullptr && !g_dbus_connection_is_closed(peer)) continue;
      if (holder.trying[i]) continue;
      g_clear_object(&peer);
      holder.trying[i] = true;
      g_dbus_connection_new_for_address(
          kept_address.c_str(), G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, nullptr, nullptr,
          [](GObject*, GAsyncResult* result, gpointer data) {
            const auto index = GPOINTER_TO_INT(data);
            holder.peers[index] = g_dbus_connection_new_for_address_finish(result, nullptr);
            holder.trying[index] = false;
            tried_once();
          },
          GINT_TO_POINTER(i));
    }
    return G_SOURCE_CONTINUE;
  };
  g_timeout_add(50, tick, nullptr);
  tick(nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  _exit(0);
}

TEST(NavigationJudge, AHundredIdleConnectionsOfTheUsersOwnLeaveRoomForTheShellsWebProcesses) {
  BackendRun backend;
  // A runtime folder of the test's own, where the judge's socket is found.
  const std::filesystem::path runtime = backend.home / "runtime";
  std::filesystem::create_directories(runtime);
  ASSERT_EQ(chmod(runtime.c_str(), 0700), 0);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

  // The other process, started before any thread of this one's: it waits
  // for the socket's path.
  int to_holder[2];
  int from_holder[2];
  ASSERT_EQ(pipe2(to_holder, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(from_holder, O_CLOEXEC), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    close(to_holder[1]);
    close(from_holder[0]);
    std::string path;
    char c = 0;
    while (read(to_holder[0], &c, 1) == 1 && c != '\n') path += c;
    if (path.empty()) _exit(0);
    hold_connections(path, from_holder[1]);
  }
  close(to_holder[0]);
  close(from_holder[1]);
  fcntl(from_holder[0], F_SETFL, O_NONBLOCK);

  backend.add_page("/main.html", "<!doctype html>main");
  backend.add_page("/second.html", std::string("<!doctype html><script>") + page_helpers +
                                       "addEventListener('load', () => { location.href = 'third.html'; });</script>");
  backend.add_page("/third.html",
                   std::string("<!doctype html><script>") + page_helpers + "report(location.href);</script>");
  backend.manifest.start_windows.push_back(BackendRun::window("main", "main.html"));
  std::vector<std::string> judged;
  bool holding = false;
  backend.on_page_load = [&](platform::App& app, const PageLoad& load) {
    if (load.label != "main" || load.phase != platform::LoadPhase::finished || holding) return;
    holding = true;
    // The judge is listening: its socket goes to the other process.
    std::string path;
    for (const auto& entry : std::filesystem::directory_iterator(runtime))
      if (std::filesystem::exists(entry.path() / "judge")) path = (entry.path() / "judge").string();
    ASSERT_FALSE(path.empty());
    path += '\n';
    ASSERT_EQ(write(to_holder[1], path.data(), path.size()), static_cast<ssize_t>(path.size()));
    // Once it holds its connections, a window whose page is a web process's
    // of its own, started now.
    every(50, [&] {
      char byte = 0;
      if (read(from_holder[0], &byte, 1) != 1) return false;
      auto second = BackendRun::window("second", "second.html");
      second.navigation = [&](std::string_view url) {
        judged.emplace_back(url);
        return true;
      };
      const platform::Result<> created = app.create_window(second);
      EXPECT_TRUE(created.has_value()) << (created ? "" : created.error());
      return true;
    });
  };

  const auto status = backend.run(40);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  close(to_holder[1]);
  close(from_holder[0]);
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_TRUE(holding);
  ASSERT_FALSE(backend.timed_out) << ::testing::PrintToString(judged);
  EXPECT_EQ(backend.reports, std::vector<std::string>{"\"pelikent://app/third.html\""});
  EXPECT_EQ(judged, (std::vector<std::string>{"pelikent://app/second.html", "pelikent://app/third.html"}));
}

}  // namespace
}  // namespace pelikent::testing
