// Downloads the engine starts: the window's hook names the file (and holds
// the name with an empty file), the engine's own download bubble is kept
// away, the hook hears how it ended, and a failed download leaves no empty
// file of the hook's behind.
#include <fstream>

#include <gtest/gtest.h>

#include "content_disposition.hpp"
#include "core/commands/downloads.hpp"
#include "core/settings.hpp"
#include "downloads.hpp"
#include "downloads_here.hpp"
#include "harness.hpp"
#include "text.hpp"

namespace pelikent::windows_tests {
namespace {

namespace fs = std::filesystem;

class TemporaryFolder {
 public:
  TemporaryFolder() {
    path_ = fs::temp_directory_path() /
            ("pelikent-downloads-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64()));
    fs::create_directories(path_);
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A hook like the shell's: the first free "name", "name (2)", ... in
// `folder`, held with an empty file when `reserve`.
platform::DownloadHook free_name_hook(const fs::path& folder, std::vector<platform::DownloadEvent>& events,
                                      bool reserve = true) {
  return [folder, &events, reserve](platform::DownloadEvent& event) {
    if (auto* requested = std::get_if<platform::DownloadRequested>(&event)) {
      // The download's own name, else its address's last segment.
      fs::path name = requested->destination.filename();
      if (name.empty()) name = fs::path(windows::wide(requested->url.substr(requested->url.rfind('/') + 1)));
      fs::path candidate = folder / name;
      for (int n = 2; fs::exists(candidate); ++n)
        candidate = folder / (name.stem().wstring() + L" (" + std::to_wstring(n) + L")" + name.extension().wstring());
      requested->destination = candidate;
      if (reserve) std::ofstream(candidate, std::ios::binary);
      requested->reserved = reserve;
    }
    events.push_back(event);
  };
}

TEST(WindowsDownloads, TheHookNamesTheFileTheEngineWritesAndHearsTheEnd) {
  TemporaryFolder folder;
  std::ofstream(folder.path() / L"fatura ğüşiöç.pdf") << "older";
  std::vector<platform::DownloadEvent> events;
  Harness harness;
  platform::WindowDefinition main = window("main");
  main.download = free_name_hook(folder.path(), events);
  webview2_double::DownloadStart start;
  auto result = harness.run({main}, "main", [&](platform::App&) {
    start = harness.view("main").start_download(
        L"https://panel.example.com/dosya/1", L"C:\\users\\x\\Downloads\\fatura ğüşiöç.pdf",
        L"attachment; filename*=UTF-8''fatura%20%C4%9F%C3%BC%C5%9Fi%C3%B6%C3%A7.pdf");
    start.operation->finish(COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED, "%PDF-1.4");
  });
  ASSERT_TRUE(result) << result.error();
  const fs::path expected = folder.path() / L"fatura ğüşiöç (2).pdf";
  EXPECT_EQ(fs::path(start.result_file_path), expected);
  EXPECT_TRUE(start.handled);
  ASSERT_EQ(events.size(), 2u);
  const auto& requested = std::get<platform::DownloadRequested>(events[0]);
  EXPECT_EQ(requested.url, "https://panel.example.com/dosya/1");
  const auto& finished = std::get<platform::DownloadFinished>(events[1]);
  EXPECT_EQ(finished.url, "https://panel.example.com/dosya/1");
  EXPECT_TRUE(finished.success);
  ASSERT_TRUE(finished.path);
  EXPECT_EQ(*finished.path, expected);
  std::ifstream older(folder.path() / L"fatura ğüşiöç.pdf");
  std::string text;
  older >> text;
  EXPECT_EQ(text, "older");
  std::ifstream written(expected, std::ios::binary);
  std::string bytes;
  written >> bytes;
  EXPECT_EQ(bytes, "%PDF-1.4");
}

TEST(WindowsDownloads, AnInterruptedDownloadLeavesNoEmptyReservation) {
  TemporaryFolder folder;
  std::vector<platform::DownloadEvent> events;
  Harness harness;
  platform::WindowDefinition main = window("main");
  main.download = free_name_hook(folder.path(), events);
  webview2_double::DownloadStart start;
  auto result = harness.run({main}, "main", [&](platform::App&) {
    start = harness.view("main").start_download(L"https://panel.example.com/yok/rapor.xlsx", L"C:\\x\\rapor.xlsx");
    start.operation->finish(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED);
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_FALSE(fs::exists(folder.path() / "rapor.xlsx"));
  ASSERT_EQ(events.size(), 2u);
  const auto& finished = std::get<platform::DownloadFinished>(events[1]);
  EXPECT_FALSE(finished.success);
  EXPECT_FALSE(finished.path.has_value());
}

TEST(WindowsDownloads, AFailedDownloadLeavesAnEmptyFileAloneThatTheHookDidNotMake) {
  TemporaryFolder folder;
  std::vector<platform::DownloadEvent> events;
  Harness harness;
  platform::WindowDefinition main = window("main");
  // The hook names an empty file that is already there and holds nothing itself.
  std::ofstream(folder.path() / "bos.txt", std::ios::binary);
  main.download = [&](platform::DownloadEvent& event) {
    if (auto* requested = std::get_if<platform::DownloadRequested>(&event))
      requested->destination = folder.path() / "bos.txt";
    events.push_back(event);
  };
  auto result = harness.run({main}, "main", [&](platform::App&) {
    auto start = harness.view("main").start_download(L"https://panel.example.com/bos", L"C:\\x\\bos.txt");
    start.operation->finish(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED);
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(fs::exists(folder.path() / "bos.txt"));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_FALSE(std::get<platform::DownloadFinished>(events[1]).success);
}

// The browser process's end closes the view: no more events come for its
// downloads. Those in flight end as interrupted; what was saved stays.
TEST(WindowsDownloads, ADownloadInFlightWhenTheBrowserProcessEndsLeavesNoEmptyFileAndIsReportedFailed) {
  TemporaryFolder folder;
  std::vector<platform::DownloadEvent> events;
  Harness harness;
  platform::WindowDefinition main = window("main");
  main.download = free_name_hook(folder.path(), events);
  bool reserved_while_running = false;
  auto result = harness.run({main}, "main", [&](platform::App&) {
    auto done = harness.view("main").start_download(L"https://panel.example.com/bitti.pdf", L"C:\\x\\bitti.pdf");
    done.operation->finish(COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED, "%PDF-1.7");
    auto running = harness.view("main").start_download(L"https://panel.example.com/suruyor.pdf", L"C:\\x\\suruyor.pdf");
    reserved_while_running = fs::exists(folder.path() / "suruyor.pdf");
    harness.engine().end_browser_process();
    ASSERT_TRUE(pump_until([&] { return harness.engine().environments_made == 2; }, std::chrono::seconds(30)));
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(reserved_while_running);
  EXPECT_FALSE(fs::exists(folder.path() / "suruyor.pdf"));
  std::ifstream saved(folder.path() / "bitti.pdf", std::ios::binary);
  std::string bytes;
  saved >> bytes;
  EXPECT_EQ(bytes, "%PDF-1.7");
  ASSERT_EQ(events.size(), 4u);
  const auto& ended = std::get<platform::DownloadFinished>(events[3]);
  EXPECT_EQ(ended.url, "https://panel.example.com/suruyor.pdf");
  EXPECT_FALSE(ended.success);
  EXPECT_FALSE(ended.path.has_value());
}

// The program ends (the tray's quit, the session's end) while a download
// runs: the engine is told to cancel it, and the empty file that held its
// name goes before the loop has ended; what was saved stays.
TEST(WindowsDownloads, TheProgramsEndCancelsADownloadInFlightAndFreesItsName) {
  TemporaryFolder folder;
  std::vector<platform::DownloadEvent> events;
  Harness harness;
  platform::WindowDefinition main = window("main");
  main.download = free_name_hook(folder.path(), events);
  webview2_double::DownloadStart running, done;
  bool reserved_while_running = false;
  auto result = harness.run({main}, "main", [&](platform::App& app) {
    done = harness.view("main").start_download(L"https://panel.example.com/dosya/bitti.pdf", L"C:\\x\\bitti.pdf");
    done.operation->finish(COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED, "%PDF");
    running = harness.view("main").start_download(L"https://panel.example.com/dosya/rapor.pdf", L"C:\\x\\rapor.pdf");
    reserved_while_running = fs::exists(folder.path() / "rapor.pdf");
    app.exit(0);
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(reserved_while_running);
  ASSERT_TRUE(running.operation);
  EXPECT_EQ(running.operation->cancels, 1);
  EXPECT_EQ(done.operation->cancels, 0);
  EXPECT_FALSE(fs::exists(folder.path() / "rapor.pdf"));
  EXPECT_TRUE(fs::exists(folder.path() / "bitti.pdf"));
}

// An interruption is not always the end: for some reasons the engine
// resumes by itself, and one it says CanResume of can be resumed. Meanwhile
// a file of the same name saved by the page (the first free name, as the
// shell's save_download takes it) must not be written over when the
// download completes after all, and the user hears once what became of it.
TEST(WindowsDownloads, AnInterruptionThatIsNotTheEndKeepsTheNameAndIsToldOnceAtTheRealEnd) {
  using Reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON;
  struct Case {
    const char* what;
    Reason reason;
    bool can_resume;
    bool engine_resumes;  // by itself, for the reasons its reference names
    bool completes;
    int resumes_by_the_shell;
  };
  const Case cases[] = {
      {"server without ranges, resumed by the engine", COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_NO_RANGE, false,
       true, true, 0},
      {"file too short, resumed by the engine", COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_TOO_SHORT, false, true,
       true, 0},
      {"network failed, resumable: the shell resumes it", COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED, true,
       false, true, 1},
      {"network failed, not resumable: the end", COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED, false, false,
       false, 0},
      {"server failed, not resumable: the end", COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_FAILED, false, false,
       false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryFolder folder;
    std::vector<platform::DownloadEvent> events;
    Harness harness;
    platform::WindowDefinition main = window("main");
    main.download = free_name_hook(folder.path(), events);
    webview2_double::DownloadStart start;
    fs::path users_file;
    std::size_t events_while_interrupted = 0;
    auto result = harness.run({main}, "main", [&](platform::App&) {
      start = harness.view("main").start_download(L"https://panel.example.com/dosya/rapor.pdf", L"C:\\x\\rapor.pdf");
      start.operation->interrupt(c.reason, c.can_resume);
      pump_pending();
      events_while_interrupted = events.size();
      // The page saves a file of the same name meanwhile.
      users_file = folder.path() / "rapor.pdf";
      for (int n = 2; fs::exists(users_file); ++n)
        users_file = folder.path() / (L"rapor (" + std::to_wstring(n) + L").pdf");
      std::ofstream(users_file, std::ios::binary) << "kullanici";
      if (c.engine_resumes) start.operation->resume_by_itself();
      pump_pending();
      if (c.completes) start.operation->finish(COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED, "%PDF");
    });
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(start.operation->resumes, c.resumes_by_the_shell);
    std::ifstream kept(users_file, std::ios::binary);
    std::string users_bytes;
    kept >> users_bytes;
    EXPECT_EQ(users_bytes, "kullanici") << "the page's file was written over";
    ASSERT_EQ(events.size(), 2u) << "told more than once, or never";
    const auto& finished = std::get<platform::DownloadFinished>(events[1]);
    EXPECT_EQ(finished.success, c.completes);
    if (c.completes) {
      EXPECT_EQ(events_while_interrupted, 1u) << "told of an end while it went on";
      EXPECT_NE(users_file, folder.path() / "rapor.pdf") << "the download's held name was given away";
      ASSERT_TRUE(finished.path);
      EXPECT_EQ(*finished.path, folder.path() / "rapor.pdf");
    }
  }
}

TEST(WindowsDownloads, WithoutAHookTheEngineKeepsItsOwnHandling) {
  Harness harness;
  webview2_double::DownloadStart start;
  auto result = harness.run({window("main")}, "main", [&](platform::App&) {
    start = harness.view("main").start_download(L"https://panel.example.com/a", L"C:\\x\\a.txt");
  });
  ASSERT_TRUE(result) << result.error();
  EXPECT_FALSE(start.handled);
  EXPECT_EQ(start.result_file_path, L"C:\\x\\a.txt");
  EXPECT_FALSE(start.operation->has_state_handler());
}

// The name the hook is offered: the download's Content-Disposition first,
// then the engine's own choice of name (the file name of its default
// ResultFilePath, which the engine numbers itself, "rapor (1).pdf", when
// its folder holds the name: the number is the engine's, not the file's),
// never the engine's folder; none, and the hook names it from the address.
TEST(WindowsDownloads, TheNameComesFromTheDownloadThenTheEnginesNameNeverFromTheEnginesNumberedPath) {
  struct Case {
    const wchar_t* address;
    const wchar_t* content_disposition;
    const wchar_t* engine_path;
    const wchar_t* expected;  // the name the hook is offered; empty: none, it names it from the address
  };
  const wchar_t* numbered = L"C:\\users\\x\\Downloads\\rapor (1).pdf";
  const std::vector<Case> cases = {
      {L"https://panel.example.com/indir?id=7", L"attachment; filename=\"rapor.pdf\"", numbered, L"rapor.pdf"},
      {L"https://panel.example.com/indir?id=8", L"attachment; filename*=UTF-8''%C3%B6zet%20ay.xlsx", numbered,
       L"özet ay.xlsx"},
      {L"https://panel.example.com/dosyalar/rapor.pdf?v=2", L"", numbered, L"rapor.pdf"},
      {L"https://panel.example.com/dosyalar/rapor.pdf", L"inline", numbered, L"rapor.pdf"},
      // An address without a name: the engine's (from the response's type).
      {L"https://panel.example.com/api/disa-aktar?id=5", L"", L"C:\\users\\x\\Downloads\\hasta-listesi.xlsx",
       L"hasta-listesi.xlsx"},
      {L"https://panel.example.com/api/disa-aktar?id=5", L"", L"C:\\users\\x\\Downloads\\hasta-listesi (12).xlsx",
       L"hasta-listesi.xlsx"},
      {L"https://panel.example.com/api/disa-aktar?id=6", L"", L"C:\\users\\x\\Downloads\\rapor (1)", L"rapor"},
      // Brackets that are no number of the engine's stay.
      {L"https://panel.example.com/api/disa-aktar?id=7", L"", L"C:\\users\\x\\Downloads\\rapor (son).pdf",
       L"rapor (son).pdf"},
      {L"https://panel.example.com/api/disa-aktar?id=8", L"", L"C:\\users\\x\\Downloads\\ (1).pdf", L" (1).pdf"},
      // No choice of the engine's: the address names it.
      {L"https://panel.example.com/dosyalar/rapor.pdf", L"", L"", L""},
  };
  std::vector<platform::DownloadRequested> offered;
  Harness harness;
  platform::WindowDefinition main = window("main");
  main.download = [&](platform::DownloadEvent& event) {
    if (auto* requested = std::get_if<platform::DownloadRequested>(&event)) offered.push_back(*requested);
  };
  auto result = harness.run({main}, "main", [&](platform::App&) {
    for (const Case& c : cases) harness.view("main").start_download(c.address, c.engine_path, c.content_disposition);
  });
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(offered.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(offered[i].destination.wstring(), cases[i].expected) << windows::utf8(cases[i].engine_path);
    EXPECT_EQ(offered[i].url, windows::utf8(cases[i].address));
  }
}

// The server's name through the shell's own hook: Windows would open a
// device for CON or nul.pdf, drop final dots and spaces (and report a name
// it did not write), and refuse a name past 255 characters.
TEST(WindowsDownloads, TheServersNameIsSavedUnderANameWindowsKeeps) {
  const std::string panel = "https://" + std::string(build_settings().panel_host);
  std::wstring long_name, shortened;
  for (int i = 0; i < 150; ++i) long_name += L"%C5%9F";  // ş
  // Room is left for the engine's partial-download suffix (".crdownload").
  for (int i = 0; i < 120; ++i) shortened += L"\u015F";
  struct Case {
    std::string address;
    std::wstring content_disposition;
    std::wstring saved;
    // The engine's own choice of name, which a Content-Disposition name
    // goes before.
    std::wstring engine_name = L"engine.bin";
  };
  const std::vector<Case> cases = {
      {panel + "/indir/1", L"attachment; filename=\"CON\"", L"CON_"},
      {panel + "/indir/2", L"attachment; filename=\"nul.pdf\"", L"nul_.pdf"},
      {panel + "/indir/3", L"attachment; filename=\"Lpt3 .txt\"", L"Lpt3_ .txt"},
      {panel + "/indir/4", L"attachment; filename=\"rapor.pdf. .\"", L"rapor.pdf"},
      {panel + "/indir/5", L"attachment; filename*=UTF-8''fatura%E2%80%AEfdp.exe", L"faturafdp.exe"},
      {panel + "/indir/6", L"attachment; filename*=UTF-8''sat%C4%B1r%0Asonu.csv", L"sat\u0131rsonu.csv"},
      {panel + "/indir/7", L"attachment; filename*=UTF-8''" + long_name + L".pdf", shortened + L".pdf"},
      // Kept whole: what stands before a backslash or a drive is part of the name.
      {panel + "/indir/8", L"attachment; filename=..\\..\\aux.pdf", L"..-..-aux.pdf"},
      {panel + "/indir/9", L"attachment; filename=\"C:aux.pdf\"", L"C-aux.pdf"},
      // No name in the header: the engine's, which it took from the
      // address, cleaned the same way.
      {panel + "/dosyalar/prn.txt", L"", L"prn_.txt", L"prn.txt"},
  };
  DownloadsHere downloads("pelikent-download-names");
  Harness harness;
  platform::App* app = nullptr;
  harness.application.setup = [&](platform::App& a) -> platform::Result<> {
    app = &a;
    return {};
  };
  platform::WindowDefinition main = window("main");
  main.download = [&](platform::DownloadEvent& event) { commands::handle_download_event(*app, event); };
  std::vector<webview2_double::DownloadStart> starts;
  auto result = harness.run({main}, "main", [&](platform::App&) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      auto start = harness.view("main").start_download(windows::wide(cases[i].address),
                                                       (downloads.folder() / cases[i].engine_name).wstring(),
                                                       cases[i].content_disposition);
      if (!start.cancelled) start.operation->finish(COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED, std::to_string(i));
      starts.push_back(start);
    }
  });
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(starts.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const fs::path expected = downloads.folder() / cases[i].saved;
    EXPECT_EQ(fs::path(starts[i].result_file_path), expected) << cases[i].address;
    std::ifstream written(expected, std::ios::binary);
    std::string bytes;
    written >> bytes;
    EXPECT_EQ(bytes, std::to_string(i)) << cases[i].address;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(downloads.folder()), fs::directory_iterator()),
            static_cast<std::ptrdiff_t>(cases.size()));
}

TEST(WindowsDownloads, ContentDispositionNamesAreReadAsTheHeaderWritesThem) {
  struct Case {
    const char* header;
    std::optional<std::string> name;
  };
  const std::vector<Case> cases = {
      {"attachment; filename=rapor.pdf", "rapor.pdf"},
      {"attachment; filename=\"fatura 2026.pdf\"", "fatura 2026.pdf"},
      {"attachment; filename=\"a\\\"b.txt\"", "a\"b.txt"},
      {"attachment;filename=\"x.pdf\";size=10", "x.pdf"},
      {"ATTACHMENT; FILENAME=\"buyuk.pdf\"", "buyuk.pdf"},
      // The extended form wins, wherever it stands.
      {"attachment; filename*=UTF-8''%C3%A7izelge.csv; filename=\"cizelge.csv\"", "\xC3\xA7izelge.csv"},
      {"attachment; filename=\"cizelge.csv\"; filename*=utf-8'tr'%C3%A7izelge.csv", "\xC3\xA7izelge.csv"},
      {"attachment; filename*=iso-8859-1'en'%E7.txt", "\xC3\xA7.txt"},
      // A broken or unknown extended form leaves the plain one.
      {"attachment; filename*=UTF-8''%C3%; filename=yedek.txt", "yedek.txt"},
      {"attachment; filename*=koi8-r''%C1.txt; filename=yedek.txt", "yedek.txt"},
      {"attachment", std::nullopt},
      {"inline; name=\"x\"", std::nullopt},
      {"attachment; filename=\"\"", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(windows::content_disposition_file_name(c.header), c.name) << c.header;
}

}  // namespace
}  // namespace pelikent::windows_tests
