// Downloads that the web view starts by itself, routed to the download hook
// of the window whose view started them.
#include <memory>
#include <string>

#include <gio/gio.h>

#include "c_callback_guard.hpp"
#include "desktop_services.hpp"
#include "web_window.hpp"

namespace pelikent::gtk {
namespace {

// What one download carries between its signals.
struct DownloadState {
  DownloadWindowFinder* find_window = nullptr;
  std::string url;
  std::filesystem::path destination;  // empty until decided
  bool reserved = false;              // the hook made the file to hold the name
  bool failed = false;
  bool refused = false;  // cancelled by the hook: nothing more to tell
};

constexpr const char* state_key = "pelikent-download-state";

DownloadState* state_of(WebKitDownload* download) {
  return static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), state_key));
}

// Looked up at every signal rather than kept: the window may be gone by the
// time a long download ends.
WebWindow* window_for(WebKitDownload* download, DownloadState* state) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  if (view == nullptr || state == nullptr || state->find_window == nullptr || !*state->find_window) return nullptr;
  WebWindow* window = (*state->find_window)(view);
  return window != nullptr && window->download_hook() != nullptr ? window : nullptr;
}

std::string request_url(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const gchar* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

std::string file_uri(const std::filesystem::path& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri == nullptr) return "";
  std::string result(uri);
  g_free(uri);
  return result;
}

// A hook that keeps the bare proposed name (or has no folder for it) gets
// it in the Downloads folder, or the temporary folder when there is none.
std::filesystem::path absolute_destination(const std::filesystem::path& chosen) {
  if (chosen.is_absolute()) return chosen;
  const std::filesystem::path folder = downloads_folder().value_or(temp_folder());
  return folder / (chosen.empty() ? std::filesystem::path("indirilen-dosya") : chosen.filename());
}

gboolean decide_destination(WebKitDownload* download, gchar* suggested_filename) {
  DownloadState* state = state_of(download);
  WebWindow* window = window_for(download, state);
  if (window == nullptr) return FALSE;  // the web view's own choice

  platform::DownloadEvent event =
      platform::DownloadRequested{state->url, std::filesystem::path(suggested_filename ? suggested_filename : "")};
  window->judge_download(event);
  const auto& requested = std::get<platform::DownloadRequested>(event);
  if (requested.refused) {
    // Nothing is written; the engine's "failed" and "finished" that follow
    // are not reported.
    state->refused = true;
    webkit_download_cancel(download);
    return TRUE;
  }
  state->destination = absolute_destination(requested.destination);
  state->reserved = requested.reserved;
  // The hook picked a free name and made it as an empty file to hold it:
  // only that empty file may be written over, which the engine cannot tell
  // from an older file.
  webkit_download_set_allow_overwrite(download, requested.reserved ? TRUE : FALSE);
  webkit_download_set_destination(download, file_uri(state->destination).c_str());
  return TRUE;
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
  if (DownloadState* state = state_of(download)) state->failed = true;
  g_debug("download of %s failed: %s", request_url(download).c_str(), error != nullptr ? error->message : "?");
}

// "finished" follows "failed" too (a 404 gives both), so the hook hears of
// each download once, here.
void report_finished(WebKitDownload* download) {
  DownloadState* state = state_of(download);
  WebWindow* window = window_for(download, state);
  if (window == nullptr || state->refused) return;

  platform::DownloadFinished finished{state->url, std::nullopt, !state->failed};
  std::error_code ignored;
  // The empty file that held the name is not a download.
  if (state->failed && state->reserved && std::filesystem::is_regular_file(state->destination, ignored) &&
      std::filesystem::file_size(state->destination, ignored) == 0)
    std::filesystem::remove(state->destination, ignored);
  if (!state->destination.empty() && (!state->failed || std::filesystem::exists(state->destination, ignored)))
    finished.path = state->destination;
  platform::DownloadEvent event = std::move(finished);
  window->judge_download(event);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_filename, gpointer) {
  // FALSE on a throw: the web view's own choice.
  return guarded("deciding a download's destination", FALSE,
                 [&] { return decide_destination(download, suggested_filename); });
}

void on_finished(WebKitDownload* download, gpointer) {
  guarded("reporting a finished download", [&] { report_finished(download); });
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* state =
      new DownloadState{static_cast<DownloadWindowFinder*>(data), request_url(download), {}, false, false, false};
  g_object_set_data_full(G_OBJECT(download), state_key, state,
                         [](gpointer p) { delete static_cast<DownloadState*>(p); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

}  // namespace

void connect_downloads(WebKitWebContext* context, DownloadWindowFinder find_window) {
  // The finder lives as long as the context, which is the program's.
  auto* finder = new DownloadWindowFinder(std::move(find_window));
  g_signal_connect_data(
      context, "download-started", G_CALLBACK(on_download_started), finder,
      [](gpointer p, GClosure*) { delete static_cast<DownloadWindowFinder*>(p); }, GConnectFlags{});
}

}  // namespace pelikent::gtk
