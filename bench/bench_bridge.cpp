// The command bridge end to end in the real engine: a page sends an argument
// record of 1, 10 and 100 MB, the native side receives it whole. Each case
// runs in a process of its own (so the UI process's peak memory is the
// case's); run on a display, e.g.
//   tests/support/xvfb/with_display.sh build/bench/bench_bridge
// Modes: "bounded" is the page API (it tells the body's length, and sends a
// record of more than 2 Mi units in parts); "unbounded" posts the same body
// in one piece without its length, so the native side regrows; "blob" and
// "bytes" post it in one piece as a Blob or as the UTF-8 bytes in an
// ArrayBuffer (made in the page before the clock starts): what the engine
// copies on its way to the UI process for each kind of body;
// "text-parts-N" and "byte-parts-N" send the page API's parts by hand, as
// text or as UTF-8 bytes, N Mi units each.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include <glib.h>

#include "bridge_key.hpp"
#include "platform/platform.hpp"

namespace {

long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field)) return std::strtol(line.c_str() + std::string(field).size() + 1, nullptr, 10);
  return -1;
}

// The record is made before the clock starts; only sending it is timed.
std::string page_for(int megabytes, const std::string& mode) {
  std::string body;
  std::string send = "fetch('pelikent-ipc://app/sink', { method: 'POST', body, headers })";
  if (mode == "bounded") {
    body = "";
    send = "window.__PELIKENT_INTERNALS__.invoke('sink', { data })";
  } else if (mode == "unbounded") {
    body = "const body = JSON.stringify({ data });";
  } else if (mode == "blob") {
    body = "const body = new Blob([JSON.stringify({ data })]);";
  } else if (mode == "bytes") {
    body = "const body = new TextEncoder().encode(JSON.stringify({ data })).buffer;";
  } else if (mode.starts_with("text-parts-") || mode.starts_with("byte-parts-")) {
    // The page API's parts by hand, as text or as UTF-8 bytes, in parts of
    // the given number of Mi units (the encoding is timed).
    const bool bytes = mode.starts_with("byte");
    const std::string units = mode.substr(std::string("text-parts-").size());
    body =
        "const record = JSON.stringify({ data });"
        "const sendParts = async () => {"
        "  const partUnits = " +
        units +
        " * 1024 * 1024, encoder = new TextEncoder();"
        "  const call = '&whole=' + record.length + '&call=bench-1&part=';"
        "  for (let at = 0, part = 0; at < record.length; part += 1) {"
        "    const end = Math.min(at + partUnits, record.length), last = end === record.length;"
        "    const text = record.slice(at, end);"
        "    const body = " +
        std::string(bytes ? "encoder.encode(text)" : "text") +
        ";"
        "    await fetch('pelikent-ipc://app/sink?units=' + (end - at) + call + part + (last ? '&last=1' : ''),"
        "                { method: 'POST', body, headers });"
        "    at = end;"
        "  }"
        "};";
    send = "sendParts()";
  }
  // Posts by hand carry the bridge's key, as the bridge script's own do.
  return "<!doctype html><script>(async () => {"
         "const headers = { '" +
         std::string(pelikent::gtk::bridge_key_header) + "': '" + pelikent::gtk::bridge_call_key() +
         "' };"
         "const data = 'A'.repeat(" +
         std::to_string(megabytes) + " * 1024 * 1024);" + body +
         "await new Promise((r) => setTimeout(r, 300));"
         "const begin = performance.now();"
         "await " +
         send +
         ";"
         "const ms = performance.now() - begin;"
         "window.__PELIKENT_INTERNALS__.invoke('done', { ms });"
         "})();</script>";
}

int run_case(int megabytes, const std::string& mode) {
  using namespace pelikent::platform;
  const std::string page = page_for(megabytes, mode);
  Manifest manifest;
  manifest.product_name = "Pelikent";
  manifest.identifier = "com.pelikent.benchbridge.p" + std::to_string(getpid());
  manifest.assets = [&page](std::string_view) -> Result<Asset> {
    return Asset{std::vector<std::uint8_t>(page.begin(), page.end()), "text/html"};
  };
  WindowDefinition definition;
  definition.label = "bench";
  definition.url = "bench.html";
  definition.inner_size = {400, 300};
  manifest.start_windows.push_back(definition);
  std::size_t received = 0;
  long rss_holding = 0;
  double page_ms = 0;
  Application application;
  application.on_command = [&](App& app, const Caller&, std::string_view command,
                               std::string_view args) -> std::optional<Reply> {
    if (command == "sink") {
      received = args.size();
      rss_holding = status_kib("VmRSS:");
      return Reply{true, "null"};
    }
    if (command == "done") {
      page_ms = std::strtod(std::string(args.substr(6)).c_str(), nullptr);
      app.exit(0);
      return Reply{true, "null"};
    }
    return std::nullopt;
  };
  const long rss_before = status_kib("VmRSS:");
  const auto status = make_platform()->run(manifest, application);
  if (!status || *status != 0 || received == 0) {
    std::fprintf(stderr, "case %d MB %s failed\n", megabytes, mode.c_str());
    return 1;
  }
  std::printf("%6d MB  %-9s  round trip %8.1f ms  received %10zu B  UI RSS while held +%7.1f MB  UI peak %7.1f MB\n",
              megabytes, mode.c_str(), page_ms, received, (rss_holding - rss_before) / 1024.0,
              status_kib("VmHWM:") / 1024.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) return run_case(std::atoi(argv[1]), argv[2]);
  // Every case in a fresh process, each twice, side by side.
  int failures = 0;
  for (int megabytes : {1, 10, 100})
    for (int round = 0; round < 2; ++round)
      for (const char* mode : {"bounded", "text-parts-2", "byte-parts-2", "byte-parts-8", "unbounded", "bytes"}) {
        const std::string size = std::to_string(megabytes);
        char* child[] = {argv[0], const_cast<char*>(size.c_str()), const_cast<char*>(mode), nullptr};
        gint wait_status = 0;
        g_spawn_sync(nullptr, child, nullptr, G_SPAWN_CHILD_INHERITS_STDIN, nullptr, nullptr, nullptr, nullptr,
                     &wait_status, nullptr);
        std::fflush(stdout);
        failures += wait_status != 0;
      }
  return failures == 0 ? 0 : 1;
}
