// What a top-level request costs the web process before it is sent: one
// Judge call to the UI process over the navigation channel, answered by a
// hook on another thread's main loop (as the UI thread answers it). Beside
// it, the same hook called in place, the floor of any decision:
//   ./bench/bench_navigation_channel
#include <benchmark/benchmark.h>

#include <future>
#include <string>
#include <thread>

#include <gio/gio.h>

#include "navigation_channel.hpp"
#include "navigation_judge.hpp"

namespace {

using namespace pelikent::gtk;

bool panel_only(guint64, std::string_view address) { return address.starts_with("https://panel.ornek.com.tr/"); }

// A judge served by a main loop of its own thread.
class ServingThread {
 public:
  ServingThread() {
    std::promise<std::string> ready;
    std::future<std::string> address = ready.get_future();
    thread_ = std::thread([this, &ready] {
      g_main_context_push_thread_default(context_);
      auto judge = NavigationJudge::start(panel_only);
      token_ = judge ? (*judge)->token() : std::string();
      ready.set_value(judge ? (*judge)->address() : std::string());
      g_main_loop_run(loop_);
      judge->reset();
      g_main_context_pop_thread_default(context_);
    });
    address_ = address.get();
  }
  ~ServingThread() {
    g_main_loop_quit(loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  const std::string& address() const { return address_; }
  const std::string& token() const { return token_; }

 private:
  GMainContext* context_ = g_main_context_new();
  GMainLoop* loop_ = g_main_loop_new(context_, FALSE);
  std::string address_;
  std::string token_;  // set before the address is handed over
  std::thread thread_;
};

void judge_over_channel(benchmark::State& state, const char* address) {
  ServingThread ui;
  // As a web process connects: the judge's token first, then the handshake.
  GIOStream* stream = g_dbus_address_get_stream_sync(ui.address().c_str(), nullptr, nullptr, nullptr);
  GDBusConnection* connection = nullptr;
  if (stream != nullptr && g_output_stream_write_all(g_io_stream_get_output_stream(stream), ui.token().data(),
                                                     ui.token().size(), nullptr, nullptr, nullptr))
    connection = g_dbus_connection_new_sync(stream, nullptr, G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, nullptr,
                                            nullptr, nullptr);
  if (stream != nullptr) g_object_unref(stream);
  if (connection == nullptr) {
    state.SkipWithError("no connection to the judge");
    return;
  }
  for (auto _ : state) {
    GVariant* answer = g_dbus_connection_call_sync(
        connection, nullptr, navigation_channel::object_path, navigation_channel::interface_name,
        navigation_channel::judge_method, g_variant_new("(ts)", guint64{7}, address), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, navigation_channel::judge_timeout_ms, nullptr, nullptr);
    benchmark::DoNotOptimize(answer);
    if (answer != nullptr) g_variant_unref(answer);
  }
  g_dbus_connection_close_sync(connection, nullptr, nullptr);
  g_object_unref(connection);
}

void judge_in_place(benchmark::State& state, const char* address) {
  const NavigationJudge::Judge judge = panel_only;
  for (auto _ : state) benchmark::DoNotOptimize(judge(7, address));
}

}  // namespace

BENCHMARK_CAPTURE(judge_over_channel, panel_page, "https://panel.ornek.com.tr/panel/hastalar?sayfa=2")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(judge_over_channel, outside_page, "https://example.org/")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(judge_in_place, panel_page, "https://panel.ornek.com.tr/panel/hastalar?sayfa=2")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
