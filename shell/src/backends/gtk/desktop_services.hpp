// Desktop services of the GTK backend: tray, notifications, the system's
// default handler, folders, the web view's own downloads and printing.
// GtkApp (app.cpp) forwards the seam's calls to these.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include <webkit2/webkit2.h>

#include "platform/platform.hpp"

namespace pelikent::gtk {

// Desktop notification through org.freedesktop.Notifications on the session
// bus. Sent without waiting for the server: fails only when the call cannot
// be sent at all (no session bus); what the server answers is not awaited.
platform::Result<> show_notification(std::string_view title, std::string_view body);

// Whether the notification server reads markup in bodies ("body-markup"
// among its capabilities). Asked once, without waiting, when the program
// starts; until the answer comes, bodies are written as markup, as the
// common servers read them.
enum class BodyMarkup { unknown, read, plain };
void ask_notification_capabilities();
BodyMarkup notification_body_markup();

// The body as the server is to show it: a server that reads markup gets
// "&", "<" and ">" escaped, so a file named "<b>a</b> & b.pdf" shows as typed.
std::string notification_body_text(std::string_view body, BodyMarkup markup);

// GIO's default-application lookup (honours the user's XDG defaults).
platform::Result<> open_with_default(std::string_view address_or_path);

// org.freedesktop.FileManager1.ShowItems, falling back to opening the folder.
platform::Result<> show_in_folder(const std::filesystem::path& file);

// The XDG download folder, if the user has one.
std::optional<std::filesystem::path> downloads_folder();
std::filesystem::path temp_folder();
// "pelikent-belgeler" in the user's runtime folder ($XDG_RUNTIME_DIR, which
// only the user can enter), or in the cache folder when there is none.
std::filesystem::path documents_folder();

// The tray icon (XEmbed system tray). Lives until the process ends.
platform::Result<> create_tray(platform::App& app, platform::TrayDefinition definition);

// Routes the context's downloads to the window whose web view started them,
// which judges them by its download hook (no hook: the download goes ahead
// unchanged; refused: it is cancelled and nothing more is reported).
class WebWindow;
using DownloadWindowFinder = std::function<WebWindow*(WebKitWebView*)>;
void connect_downloads(WebKitWebContext* context, DownloadWindowFinder find_window);

// Opens the engine's print dialog for the view's current page, from outside
// the page. Schedules the dialog and returns at once, so a command can reply
// before the user answers the dialog.
platform::Result<> print_web_view(WebKitWebView* view);

}  // namespace pelikent::gtk
