// The platform seam: everything the portable shell needs of the desktop
// web-view platform under it. The core includes only this header; each
// backend (a folder of shell/src/backends/, chosen by PELIKENT_BACKEND)
// implements it. What a backend provides, all of it described below:
//
//   1. make_platform(), and Platform::run: build the application from the
//      Manifest and the Application, create Manifest::start_windows in
//      order, call Application::setup, run the event loop until App::exit.
//      One instance per Manifest::identifier: a second launch calls
//      Application::on_second_launch in the running one and ends with 0.
//   2. App: every method, on the threads each one names; App::local_origin
//      declares where the local pages (Manifest::assets) and the bridge are
//      served, and the backend serves the pages there.
//   3. Windows made from a WindowDefinition, with their hooks: navigation
//      (top-level only), downloads, page loads (LoadPhase), window events.
//   4. The command bridge, both sides: the page side (its script, first in
//      every frame, see "the command bridge" below) and the native side,
//      which fills Caller from the engine and hands every call to
//      Application::on_command.
//   5. Page scripts in their order (Application, Plugin, WindowDefinition),
//      and the public page API (backends/shared/global_api.js) when
//      Manifest::global_page_api is set.
//   6. The tray (TrayDefinition), notifications, the default handler, the
//      folders.
// backends/shared/ holds the pieces that need nothing of one platform
// (global_api.js, crash recovery's reload count, records in parts); the
// conformance suite in tests/conformance drives any backend through make_platform().
//
// Threading rule for backends: the methods marked "any thread" are requests.
// They may be called from worker threads, return at once, and the backend
// carries them out on the UI thread. Everything else is called on the UI
// thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pelikent::platform {

// A value or a failure text. Nothing is thrown across the seam.
template <class T = void>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> failure(std::string text) { return std::unexpected<std::string>(std::move(text)); }

// --- the shell's own origin --------------------------------------------------

// Where a backend serves what belongs to the shell itself: the local pages
// (Manifest::assets) and, where the bridge is an address, the bridge. Each
// backend declares its own through App::local_origin; the core takes the
// origins from there and knows no scheme of its own. The GTK backend serves
// the pages under "pelikent://app" and the bridge under "pelikent-ipc://app";
// the Windows web view serves the pages under "http://pelikent.localhost".
struct LocalOrigin {
  // The pages' origin exactly as the engine reports it for their documents:
  // "scheme://host", no trailing slash. The page "print.html" is at
  // pages + "/print.html".
  std::string pages;
  // The origin of the bridge's address; empty where the bridge is no address.
  std::string bridge;

  // "print.html" or "/print.html" → "<pages>/print.html".
  std::string page_address(std::string_view name) const {
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
    return pages + "/" + std::string(name);
  }
};

struct LogicalSize {
  int width = 0;
  int height = 0;
};

// An image in RGBA, 8 bits per channel, rows top to bottom.
struct Icon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  // The same picture drawn at larger sizes, smallest first, each without
  // sizes of its own; may be empty. A tray host or window list that shows
  // the icon larger than width × height picks one rather than scaling this.
  std::vector<Icon> larger = {};
};

// A top-level page load of a window, as the hooks hear of it (frames never
// report). Each load reports `started` once and then `finished` once, in
// that order, with the window's WindowDefinition::page_load first and
// Application::on_page_load after it:
//   started   the new document is committed (its address, after redirects,
//             is known), or the load failed before any document came; the
//             address is the committed one, or the one that failed.
//   finished  the document and its resources are loaded (the page's load
//             event), or the failed load's error page is; the same address.
// A navigation that the NavigationHook refused reports nothing. The splash
// handover waits for the main window's `finished`, so a backend must report
// it for a failed load too, or the splash window would stay.
enum class LoadPhase { started, finished };

// --- downloads the web view starts by itself --------------------------------

// The web view proposes a destination; the hook may replace it.
struct DownloadRequested {
  std::string url;
  std::filesystem::path destination;
  // Set by the hook when it has made an empty file at the destination to
  // hold the name: the web view writes over that file, and the backend
  // removes it again when the download fails before writing anything.
  bool reserved = false;
  // What only the backend knows, filled before the hook runs: whether the
  // download takes the place of a navigation of the window's top-level
  // document (not a frame's), and whether the user started it (a click, a
  // key). False where the backend cannot tell.
  bool top_level = false;
  bool user_gesture = false;
  // Set by the hook: the download is not saved. The backend cancels it;
  // nothing is written and no DownloadFinished follows.
  bool refused = false;
};

struct DownloadFinished {
  std::string url;
  std::optional<std::filesystem::path> path;  // missing when nothing was written
  bool success = false;
};

using DownloadEvent = std::variant<DownloadRequested, DownloadFinished>;

// --- windows -----------------------------------------------------------------

// Returns false to cancel a top-level navigation of the window's page. It is
// asked before anything of the navigation is requested, and again for every
// redirect hop. The address is the engine's own serialisation of the target
// (WHATWG URL). Navigations inside frames never reach it, but for form
// submissions on a backend that cannot tell their frame before they are
// sent: they are asked about whatever the frame, so that a form's body
// never leaves for a refused address.
//
// A refused address may be handed to the system's default handler only for
// the user: the backend says whether this one may (Navigation::may_hand_off),
// so that a framed site's script, submitting forms in a loop with no click,
// launches no browser or mail program. A hook that looks at the address
// alone takes the navigation as a std::string_view.
struct Navigation {
  Navigation(std::string_view url, bool may_hand_off = true) : url(url), may_hand_off(may_hand_off) {}
  Navigation(const char* url) : url(url) {}
  Navigation(const std::string& url) : url(url) {}
  operator std::string_view() const { return url; }

  std::string_view url;
  // True when the user started the navigation (a click, a key) and has had
  // no hand-off for that gesture yet, or when it is the window's own
  // top-level navigation, once per document without a gesture. False: a
  // refusal only cancels. A backend that cannot tell leaves it true (its
  // hook hears of top-level navigations only).
  bool may_hand_off = true;
};
using NavigationHook = std::function<bool(const Navigation& navigation)>;
using DownloadHook = std::function<void(DownloadEvent& event)>;
using WindowPageLoadHook = std::function<void(LoadPhase phase, std::string_view url)>;
using CredentialsHook = std::function<bool(std::string_view url)>;

struct WindowDefinition {
  std::string label;
  // An absolute address (https://…), or a name without a scheme
  // ("splashscreen.html"): a local page, at
  // App::local_origin().page_address(url).
  std::string url;
  std::string title;
  LogicalSize inner_size;
  std::optional<LogicalSize> min_inner_size;
  bool centered = true;
  bool visible = true;  // false: created hidden
  bool focus = true;    // takes the focus when shown
  bool resizable = true;
  bool decorations = true;  // system title bar and frame
  bool shadow = true;
  std::optional<std::string> user_agent;  // none: the web view's own
  // Scripts of this window only, run in its top-level document at every
  // load, after the plugins' scripts and before the page's own scripts.
  std::vector<std::string> page_scripts;
  NavigationHook navigation;     // empty: every navigation goes ahead
  DownloadHook download;         // empty: the platform's default
  WindowPageLoadHook page_load;  // empty: none (the application-wide hook still runs)
  // Whether the page's own window.close() closes the window. False: the
  // request is ignored (print windows, which the user alone closes).
  bool page_may_close = true;
  // Whether the window may ask the user for credentials when an address it
  // loads answers with an authentication challenge (HTTP 401/407). Given the
  // address that asks. Empty: never; the challenge is cancelled.
  CredentialsHook credentials;
};

enum class WindowEventKind { close_requested, destroyed, focused, unfocused, other };

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::other;
  // Only meaningful for close_requested: set to keep the window.
  bool close_prevented = false;
  void prevent_close() { close_prevented = true; }
};

// --- tray ----------------------------------------------------------------------

struct MenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
};

enum class MouseButton { left, right, middle };
enum class ButtonState { down, up };

struct TrayEvent {
  enum class Kind { click, double_click, enter, move, leave };
  Kind kind = Kind::click;
  MouseButton button = MouseButton::left;
  ButtonState state = ButtonState::up;
};

// What a page may read about a window (the splash page's core queries).
struct WindowInfo {
  std::string title;
  LogicalSize inner_size;  // logical pixels
  LogicalSize outer_size;  // with the frame, where the system reports it
  int x = 0;               // outer position on the screen
  int y = 0;
  bool visible = false;
  bool focused = false;
  bool minimized = false;
  bool maximized = false;
  bool decorated = true;
  bool resizable = true;
  double scale_factor = 1.0;
};

class App;

struct TrayDefinition {
  std::string id;
  Icon icon;
  std::string tooltip;
  std::vector<MenuItem> menu;  // in display order
  bool menu_on_left_click = false;
  std::function<void(App&, std::string_view item_id)> on_menu;
  std::function<void(App&, const TrayEvent&)> on_tray;
  // A host began or stopped showing the icon (a panel started or ended).
  // UI thread; App::tray_shown answers the same from then on.
  std::function<void(App&, bool shown)> on_shown;
};

// --- the command bridge ----------------------------------------------------------
//
// The page side. Each backend has a bridge script that runs in every frame
// of every window, when the frame creates a document, before anything else:
// the backend's bridge script, then (when Manifest::global_page_api is set)
// backends/shared/global_api.js, then Application::platform_page_scripts,
// then every Plugin's page_scripts in registration order, then, in the
// top-level document only, the window's WindowDefinition::page_scripts,
// and only then the document's own scripts. Page scripts may therefore take
// the bridge for granted. It defines:
//
//   window.__PELIKENT_INTERNALS__     frozen object: { invoke(cmd, args),
//                                     textOfPieces(strings) }
//   window.__PELIKENT__.core.invoke   the same call (global_api.js), on an
//                                     object a plugin may extend
//
// both as non-writable, non-configurable, non-enumerable properties of
// window, so the page cannot replace them. invoke(cmd, args) returns a
// Promise:
//   - the argument record is JSON.stringify(args), or "{}" when args is
//     undefined, null, or something JSON.stringify gives nothing for; a
//     value it throws on (a cycle, a BigInt) rejects with that error and
//     calls nothing;
//   - textOfPieces(strings) stands, as a member of args, for the string its
//     pieces make joined, and a long one is sent from the pieces themselves
//     (backends/shared/record_parts.js), so that a page that made a large
//     text a piece at a time never makes it whole; textOfPieces(next,
//     units), for pieces still to come (next() promises each, then null;
//     units: the text's length), lets the call go out at once and each
//     piece as it comes, and fails the call half way where the pieces do
//     not come to that length or need an escape; it goes with one call, a
//     second rejects with a TypeError;
//   - the call reaches Application::on_command as (Caller, cmd, record);
//   - a Reply with ok resolves with JSON.parse(Reply::json) (null for an
//     empty text); a Reply without ok rejects with JSON.parse(Reply::json),
//     a string for a failure text;
//   - no command of that name (on_command returned nothing) rejects with
//     the string "unknown command: <cmd>"; a call the bridge itself refuses
//     (not from a window of this program, no engine-set origin) rejects
//     with a string saying why and never reaches on_command.
// The bridge keeps its own copies of what it uses (fetch, JSON, …) from
// before the page's scripts ran. A record of many megabytes travels in parts
// (backends/shared/parted_bodies.hpp): a command that takes its record as
// the parts come (Application::open_parted_call) gets them one by one, in
// order; for every other command the backend puts the parts together and
// calls on_command with the whole record. Either way the command sees the
// one record the page sent, and answers once, after the last part.

// Who calls: taken from the engine, never from values that page script
// supplies. The backend fills it for every call:
//   window_label   the label of the window whose web view sent the call
//                  (the engine's own record of which view a request or
//                  message came from); a call from no window of this
//                  program is refused before on_command;
//   webview_label  the same label: every window holds one web view;
//   origin         the origin of the calling frame's document, as the
//                  engine serialises it (the Origin header it sets, or the
//                  source of a message), not the top-level document's;
//   local          origin == App::local_origin().pages, exactly; a backend
//                  whose engine lets a remote page frame an address of the
//                  local origin counts only the top-level document.
struct Caller {
  std::string window_label;
  std::string webview_label;
  // The calling document's origin as the engine reports it, for example
  // "https://panel.example.com" or "http://localhost:3001".
  std::string origin;
  // True when `origin` is exactly App::local_origin().pages.
  bool local = false;
};

// A command's answer. `json` is JSON text: the success value, or on failure
// a JSON string with which the page's promise is rejected.
struct Reply {
  bool ok = true;
  std::string json;
};

// The bridge hands every page call here, on the UI thread. The argument
// record is the JSON text the page sent (may be large: not copied), and the
// command's to use up: the command may overwrite the record's text, e.g. to
// decode a payload in place; the backend does not read it after the call.
// Returns nothing when no command of that name exists.
using CommandHandler =
    std::function<std::optional<Reply>(App&, const Caller&, std::string_view command, std::string& args_json)>;

// A command that takes its argument record as the parts come, so that the
// whole record is never held: a file of hundreds of megabytes is decoded
// into its file part by part. Made at the first part of a call in parts, on
// the UI thread, after the call's admission; the parts' texts follow in the
// order the page sent them, each appended to what the consumer left unused:
// consume() for every part but the last, finish() for the last.
// Dropped without finish() when the call is abandoned (the page went away,
// a part came out of order, the record grew past its limit): whatever it
// made (a file being written) it removes in its destructor.
class RecordConsumer {
 public:
  virtual ~RecordConsumer() = default;
  // `text` holds what the consumer left of the record so far, then the new
  // part. It uses up what it can and leaves at the front of `text` the few
  // bytes it must see more of (a multi-byte character, an escape, a
  // number cut at the part's end); the backend appends the next part to
  // them. It may overwrite the bytes it takes (they are its own).
  virtual void consume(std::string& text) = 0;
  // The bytes it holds beside `text` (a name read so far), so that the
  // backend can cap what the calls waiting in one web view hold.
  virtual std::size_t bytes_held() const { return 0; }
  // After consume(): whether the answer is settled whatever the rest of the
  // record holds (a record refused half-way). The backend then calls
  // finish() at once with what is left, answers the part with its reply and
  // drops the call, so that the page sends no more parts.
  virtual bool answered_early() const { return false; }
  // The last part, in `text` as for consume: the record is whole. The
  // command runs to its end and answers, as on_command would have answered
  // the whole record.
  virtual Reply finish(std::string& text) = 0;
};

// Asked at the first part of an admitted call in parts. Nothing: the
// command takes its record whole (the backend gathers the parts and calls
// on_command).
using PartedCallHandler = std::function<std::unique_ptr<RecordConsumer>(App&, const Caller&, std::string_view command)>;

// What a call that has passed the access check may bring along. The bridge
// asks for it before it reads a byte of the argument record, answers a
// refused call at once, and never takes in more than the limit.
struct Admission {
  std::size_t largest_record = 0;  // bytes of the argument record (UTF-8 JSON)
};

// Judges a call by who calls and the command's name alone. A refusal's text
// rejects the page's promise; the command handler never sees the call.
using CallAdmitter = std::function<Result<Admission>(const Caller&, std::string_view command)>;

// The answer to a call whose argument record is larger than its admission
// allows (the record is not read). It may tell the user (a file too large
// to save).
using OversizedCallHandler =
    std::function<Reply(App&, const Caller&, std::string_view command, std::size_t largest_record)>;

// The limit of a call when the application sets no admitter.
inline constexpr std::size_t unjudged_record_limit = std::size_t{1} << 30;

// --- local pages -------------------------------------------------------------------

struct Asset {
  std::vector<std::uint8_t> bytes;
  std::string content_type;
};

// Looks up a request path under App::local_origin().pages ("/print.html"),
// as it stands in the address (still percent-encoded).
using AssetLookup = std::function<Result<Asset>(std::string_view path)>;

// --- the application ---------------------------------------------------------------

// A window found by its label. Holds no handle: every request looks the
// label up again, and a window that is gone is not an error the caller
// needs to act on.
class Window;

// What a notification tells: news, or that something the user asked for failed.
enum class Notice { information, failure };

class App {
 public:
  virtual ~App() = default;

  // Any thread. Where this backend serves the local pages and its bridge;
  // the same for the whole run.
  virtual LocalOrigin local_origin() const = 0;

  // Any thread.
  virtual bool has_window(std::string_view label) = 0;
  virtual Result<> show(std::string_view label) = 0;
  virtual Result<> hide(std::string_view label) = 0;
  virtual Result<> unminimize(std::string_view label) = 0;
  virtual Result<> focus(std::string_view label) = 0;
  virtual Result<> close(std::string_view label) = 0;
  virtual Result<> eval(std::string_view label, std::string script) = 0;
  // Opens the engine's print dialog for the window's current page, from
  // outside the page (never through the page's window.print).
  virtual Result<> print(std::string_view label) = 0;

  // UI thread. The failure texts, the same on every backend (the seam suite
  // holds them): "a window labelled \"<label>\" exists already",
  // "window \"<label>\" needs a positive inner size", and for the requests
  // above and window_info "no window labelled \"<label>\"". A start window
  // that cannot be made fails Platform::run with its text, before setup.
  virtual Result<> create_window(WindowDefinition definition) = 0;
  virtual Result<WindowInfo> window_info(std::string_view label) = 0;
  virtual std::vector<std::string> window_labels() = 0;
  // Fails where the desktop has no way to show a tray icon at all.
  virtual Result<> create_tray(TrayDefinition definition) = 0;
  // Whether a host (a panel, a notification area) shows the icon `id` now.
  // A backend whose system always has a notification area says yes.
  virtual bool tray_shown(std::string_view id) {
    (void)id;
    return true;
  }
  virtual std::optional<Icon> default_window_icon() = 0;
  // Ends the event loop; the process exits with this status.
  virtual void exit(int status) = 0;

  // Desktop services (UI thread).
  // Hands a notification to the system and returns without waiting for it
  // to be shown; a failure means it could not be handed over. A notice of
  // a failure must reach the user even where the system keeps quiet times
  // for the others.
  virtual Result<> notify(std::string_view title, std::string_view body, Notice kind) = 0;
  // Opens an address or a file path with the system's default application.
  virtual Result<> open_with_default(std::string_view address_or_path) = 0;
  virtual Result<> show_in_folder(const std::filesystem::path& file) = 0;
  virtual std::optional<std::filesystem::path> downloads_folder() = 0;
  virtual std::filesystem::path temp_folder() = 0;
  // Where documents handed to the default application are written: a
  // folder of the shell's own under a place only the current user can
  // reach (on Linux the user's runtime folder). It may not exist yet; the
  // shell makes it, only the user may enter it. The per-user temporary
  // folder serves where the system has nothing better.
  virtual std::filesystem::path documents_folder() { return temp_folder() / "pelikent-belgeler"; }

  std::optional<Window> find_window(std::string_view label);
};

class Window {
 public:
  Window(App& app, std::string label) : app_(&app), label_(std::move(label)) {}
  const std::string& label() const { return label_; }
  Result<> show() const { return app_->show(label_); }
  Result<> hide() const { return app_->hide(label_); }
  Result<> unminimize() const { return app_->unminimize(label_); }
  Result<> focus() const { return app_->focus(label_); }
  Result<> close() const { return app_->close(label_); }
  Result<> eval(std::string script) const { return app_->eval(label_, std::move(script)); }
  Result<> print() const { return app_->print(label_); }

 private:
  App* app_;
  std::string label_;
};

inline std::optional<Window> App::find_window(std::string_view label) {
  if (!has_window(label)) return std::nullopt;
  return Window(*this, std::string(label));
}

// --- what the shell hands to the platform -------------------------------------------

// A plugin carries a name and page scripts. Every web view runs the scripts
// of all plugins, in registration order, in every frame when it creates a
// document: after the bridge and the platform's page scripts, before the
// window's and the document's own scripts.
struct Plugin {
  std::string name;
  std::vector<std::string> page_scripts;
};

struct PackageInfo {
  std::string name;
  int version_major = 0;
  int version_minor = 0;
  int version_patch = 0;
  std::string authors;
  std::string description;
  std::string package_name;
};

// The fixed record the program carries about itself.
struct Manifest {
  std::string product_name;
  std::string version;
  std::string identifier;  // reverse-domain; keys the single instance and data folders
  PackageInfo package;
  // Created by the platform, in order, when the event loop starts and before
  // the setup hook runs.
  std::vector<WindowDefinition> start_windows;
  std::optional<std::string> content_security_policy;  // none: no policy
  bool global_page_api = true;                         // the public bridge object on every page
  AssetLookup assets;
  std::optional<Icon> default_window_icon;
};

struct Application {
  // The page side of the platform's own page commands (core events); every
  // web view runs these in every frame right after its bridge script (and
  // the public page API) and before the plugins' scripts.
  std::vector<std::string> platform_page_scripts;
  std::vector<Plugin> plugins;  // in registration order
  CommandHandler on_command;    // the access check runs inside it again, before dispatch
  // Runs before the record is read; empty: every call is admitted with
  // records up to unjudged_record_limit.
  CallAdmitter admit_call;
  // Empty: an oversized call gets a plain failure text.
  OversizedCallHandler on_oversized_call;
  // No call's argument record, whatever its command, is larger than this:
  // a backend may refuse a request that claims more before anything of it
  // leaves the page's process.
  std::size_t largest_record = unjudged_record_limit;
  // Empty: every record in parts is put together before on_command.
  PartedCallHandler open_parted_call;
  std::function<Result<>(App&)> setup;
  std::function<void(App&, std::string_view label, LoadPhase, std::string_view url)> on_page_load;
  std::function<void(App&, std::string_view label, WindowEvent&)> on_window_event;
  // The program was launched again while it runs.
  std::function<void(App&)> on_second_launch;
  // The user chose one of this program's notifications (its default action).
  std::function<void(App&)> on_notification_activated;
  // The event loop has ended: called once on the UI thread before the App
  // goes away; no hook runs after it. Requests
  // from worker threads must not reach the App after this returns.
  std::function<void(App&)> on_exit;
};

class Platform {
 public:
  virtual ~Platform() = default;
  // Builds the application and runs the event loop. Returns the exit
  // status given to App::exit, or the build failure.
  virtual Result<int> run(const Manifest& manifest, Application application) = 0;
};

// Each backend defines these.
std::unique_ptr<Platform> make_platform();

// Shows a fatal start-up message to the user where the standard error
// stream may reach nobody (a windowed program started from the desktop has
// no console), and returns once it has been seen. The core has already
// written the message to the standard error and ends the process after it.
void show_fatal_message(std::string_view message);

}  // namespace pelikent::platform
