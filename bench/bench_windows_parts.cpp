// The Windows host's peak memory for one large save through the engine
// double (tests/support/webview2-double), the shell's own admission and commands and
// the real save into a Downloads folder of its own: the record in parts, as
// bridge.js sends it now, or as one whole web message, as it went before.
// One road per process, since the peaks are the process's
// (GetProcessMemoryInfo: PeakWorkingSetSize, PeakPagefileUsage). The page's
// text is made part by part and never held here; what the engine holds of a
// message (its JSON form, and the UTF-16 copy the host reads) is, as in the
// host process of the real engine. bench/windows-parts.sh runs both roads
// side by side under Wine.
//   bench_windows_parts.exe parts|whole <file size in MiB>
#include <windows.h>
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/command_handler.hpp"
#include "core/settings.hpp"
#include "downloads_here.hpp"
#include "harness.hpp"
#include "platform/platform.hpp"
#include "text.hpp"
#include "webview2_double.hpp"

namespace {

using pelikent::webview2_double::DoubleWebView;
using pelikent::webview2_double::Engine;
namespace platform = pelikent::platform;

constexpr std::size_t part_units = 2 * 1024 * 1024;  // bridge.js's PART_UNITS

unsigned char byte_at(std::size_t n) { return static_cast<unsigned char>((n * 2654435761u) >> 13); }

// {"name":"buyuk.bin","data":"<Base64 of the file>"}, a unit at a time.
class Record {
 public:
  explicit Record(std::size_t file_size) : file_size_(file_size), base64_((file_size + 2) / 3 * 4) {}
  std::size_t size() const { return head_.size() + base64_ + tail_.size(); }
  wchar_t at(std::size_t k) const {
    if (k < head_.size()) return static_cast<wchar_t>(head_[k]);
    k -= head_.size();
    if (k >= base64_) return static_cast<wchar_t>(tail_[k - base64_]);
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::size_t first = k / 4 * 3;
    const std::size_t left = file_size_ - first;
    const unsigned group =
        byte_at(first) << 16 | (left > 1 ? byte_at(first + 1) << 8 : 0) | (left > 2 ? byte_at(first + 2) : 0);
    switch (k % 4) {
      case 0: return static_cast<wchar_t>(alphabet[group >> 18 & 63]);
      case 1: return static_cast<wchar_t>(alphabet[group >> 12 & 63]);
      case 2: return static_cast<wchar_t>(left > 1 ? alphabet[group >> 6 & 63] : '=');
      default: return static_cast<wchar_t>(left > 2 ? alphabet[group & 63] : '=');
    }
  }
  // The same units, as they stand inside a JSON string (the quotation marks of the record escaped).
  void append_in_json(std::wstring& out, std::size_t from, std::size_t to) const {
    for (std::size_t k = from; k < to; ++k) {
      const wchar_t c = at(k);
      if (c == L'"') out += L'\\';
      out += c;
    }
  }

 private:
  std::string head_ = "{\"name\":\"buyuk.bin\",\"data\":\"";
  std::string tail_ = "\"}";
  std::size_t file_size_;
  std::size_t base64_;
};

struct Memory {
  std::size_t working_set, peak_working_set, pagefile, peak_pagefile;
};

Memory memory_now() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return {counters.WorkingSetSize, counters.PeakWorkingSetSize, counters.PagefileUsage, counters.PeakPagefileUsage};
}

double mib(std::size_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

// What the page's bridge.js sends for the record; the host's last reply.
std::wstring send(DoubleWebView& view, const Record& record, bool in_parts, std::size_t& messages) {
  const std::size_t units = record.size();
  // bridge.js sends a record of up to a part whole.
  if (!in_parts || units <= part_units) {
    // The engine's JSON of the one message: the head, its line break escaped, the record.
    std::wstring json = L"\"pelikent:1:save_download\\n";
    json.reserve(units + units / 16 + 64);
    record.append_in_json(json, 0, units);
    json += L'"';
    view.post_json_from_page(std::move(json));
    // A page's call is answered from the loop once the engine's handler has returned.
    pelikent::windows_tests::pump_pending();
    messages = 1;
    return view.posted_to_page.empty() ? L"(no reply)" : view.posted_to_page.back();
  }
  messages = 0;
  for (std::size_t at = 0, index = 0;; ++index) {
    const std::size_t end = std::min(at + part_units, units);
    const bool last = end == units;
    // The engine's JSON of the part's message, as for the whole one.
    std::wstring json = pelikent::windows::wide("\"pelikent-part:1:save_download:" + std::to_string(index) + ":" +
                                                std::to_string(units) + ":" + (last ? "1" : "0") + "\\n");
    record.append_in_json(json, at, end);
    json += L'"';
    view.post_json_from_page(std::move(json));
    pelikent::windows_tests::pump_pending();
    ++messages;
    if (view.posted_to_page.size() != messages) return L"(no reply to part " + std::to_wstring(index) + L")";
    const std::wstring& reply = view.posted_to_page.back();
    if (last || reply.find(L"\"taken\"") == std::wstring::npos) return reply;
    at = end;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::string(argv[1]) != "parts" && std::string(argv[1]) != "whole")) {
    std::fprintf(stderr, "usage: bench_windows_parts.exe parts|whole <file size in MiB>\n");
    return 2;
  }
  const bool in_parts = std::string(argv[1]) == "parts";
  const auto file_size = static_cast<std::size_t>(std::atof(argv[2]) * (1 << 20));
  pelikent::windows_tests::DownloadsHere downloads("pelikent-bench-parts");

  platform::Manifest manifest;
  manifest.product_name = "Pelikent";
  manifest.identifier = "com.pelikent.bench.parts";
  platform::Application application;
  application.admit_call = pelikent::make_call_admitter();
  application.on_command = pelikent::make_command_handler();
  application.on_oversized_call = pelikent::make_oversized_call_handler();
  application.open_parted_call = pelikent::make_parted_call_handler();
  application.setup = [](platform::App& app) -> platform::Result<> {
    platform::WindowDefinition main = pelikent::windows_tests::window(
        "main", "https://" + std::string(pelikent::build_settings().panel_host) + "/panel");
    return app.create_window(main);
  };
  bool started = false;
  int status = 1;
  application.on_page_load = [&](platform::App& app, std::string_view label, platform::LoadPhase phase,
                                 std::string_view) {
    if (started || label != "main" || phase != platform::LoadPhase::finished) return;
    started = true;
    Engine::current().later([&app, &status, &downloads, in_parts, file_size] {
      const Record record(file_size);
      const Memory before = memory_now();
      const auto start = std::chrono::steady_clock::now();
      std::size_t messages = 0;
      const std::wstring reply = send(*Engine::current().view_titled("main"), record, in_parts, messages);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const Memory after = memory_now();
      std::error_code error;
      const std::size_t landed = std::filesystem::file_size(downloads.folder() / "buyuk.bin", error);
      const bool saved = !error && landed == file_size && reply.find(L"\"ok\":true") != std::wstring::npos;
      std::printf(
          "%-5s file %8.1f MiB  messages %4zu  peak working set %8.1f MiB (+%8.1f, %5.2fx the file)  "
          "peak pagefile %8.1f MiB (+%8.1f, %5.2fx)  %6.2f s  %s\n",
          in_parts ? "parts" : "whole", mib(file_size), messages, mib(after.peak_working_set),
          mib(after.peak_working_set - before.working_set),
          static_cast<double>(after.peak_working_set - before.working_set) / static_cast<double>(file_size),
          mib(after.peak_pagefile), mib(after.peak_pagefile - before.pagefile),
          static_cast<double>(after.peak_pagefile - before.pagefile) / static_cast<double>(file_size), seconds,
          saved ? "saved" : ("NOT SAVED: " + pelikent::windows::utf8(reply)).c_str());
      std::fflush(stdout);
      status = saved ? 0 : 1;
      app.exit(status);
    });
  };
  auto platform = platform::make_platform();
  const platform::Result<int> ran = platform->run(manifest, std::move(application));
  if (!ran) {
    std::fprintf(stderr, "%s\n", ran.error().c_str());
    return 1;
  }
  return status;
}
