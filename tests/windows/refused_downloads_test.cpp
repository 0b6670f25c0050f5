// A download the web view starts from a host the window may not show (a
// framed site's attachment, its blob: or a data: address, the storage host)
// is cancelled through the shell's own download hook: no file in Downloads
// and no "İndirme tamamlandı", while one of the panel's is saved and told.
#include <algorithm>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "core/commands/downloads.hpp"
#include "core/settings.hpp"
#include "downloads_here.hpp"
#include "harness.hpp"
#include "stand_in_taskbar.hpp"
#include "text.hpp"

namespace pelikent::windows_tests {
namespace {

namespace fs = std::filesystem;

struct DownloadCase {
  std::string address;
  std::wstring content_disposition;
  std::wstring engine_name;  // the engine's own choice, in Downloads
  bool saved;
};

std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(windows::utf8(entry.path().filename().wstring()));
  std::ranges::sort(names);
  return names;
}

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(WindowsRefusedDownloads, ADownloadFromAHostTheWindowMayNotShowLeavesNoFileAndNoNotification) {
  const Settings& settings = build_settings();
  const std::string panel = "https://" + std::string(settings.panel_host);
  const std::vector<DownloadCase> cases = {
      {"https://reklam.example.net/indir", L"attachment; filename=\"Fatura-2026.pdf.sh\"", L"Fatura-2026.pdf.sh",
       false},
      {"blob:https://reklam.example.net/5b0f6c1e-1d2a-4c3b-9e8f-0a1b2c3d4e5f", L"", L"ek.pdf", false},
      {"data:application/octet-stream;base64,UGxhbnRlZA==", L"", L"veri.bin", false},
      {"https://" + std::string(settings.storage_host) + "/dosya/rapor.pdf", L"", L"rapor.pdf", false},
      // The panel's own: saved and told, so the silence above is the refusal's.
      {panel + "/fatura/7", L"attachment; filename=\"fatura-7.pdf\"", L"fatura-7.pdf", true},
  };
  DownloadsHere downloads("pelikent-refused-downloads");
  std::vector<testing::TaskbarCall> taskbar_calls;
  testing::StandInTaskbar taskbar(taskbar_calls);
  Harness harness;
  platform::App* app = nullptr;
  harness.application.setup = [&](platform::App& a) -> platform::Result<> {
    app = &a;
    // Notifications are balloons of the tray icon.
    return a.create_tray(
        {.id = "pelikent-tray", .icon = {16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 255)}, .tooltip = "Pelikent"});
  };
  platform::WindowDefinition main = window("main");
  main.download = [&](platform::DownloadEvent& event) { commands::handle_download_event(*app, event); };
  std::vector<bool> cancelled;
  auto result = harness.run({main}, "main", [&](platform::App&) {
    for (const DownloadCase& c : cases) {
      auto start = harness.view("main").start_download(
          windows::wide(c.address), (downloads.folder() / c.engine_name).wstring(), c.content_disposition);
      cancelled.push_back(start.cancelled);
      // The engine writes every download it was not told to cancel.
      if (!start.cancelled) start.operation->finish(COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED, "Planted");
    }
    pump_pending();
  });
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(cancelled.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cancelled[i], !cases[i].saved) << cases[i].address;
  EXPECT_EQ(files_in(downloads.folder()), std::vector<std::string>{"fatura-7.pdf"});
  EXPECT_EQ(read_file(downloads.folder() / "fatura-7.pdf"), "Planted");
  std::vector<std::string> told;
  for (const testing::TaskbarCall& call : taskbar_calls)
    if (call.command == NIM_MODIFY && (call.record.flags & NIF_INFO) != 0)
      told.push_back(windows::utf8(call.record.info_title) + ": " + windows::utf8(call.record.info));
  EXPECT_EQ(told, std::vector<std::string>{"İndirme tamamlandı: fatura-7.pdf İndirilenler klasörüne kaydedildi."});
}

}  // namespace
}  // namespace pelikent::windows_tests
