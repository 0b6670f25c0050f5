// The GTK 3 + WebKitGTK 4.1 platform.
//
// Observing the program from outside (tests, benches):
// - Windows: one X toplevel per window, WM_NAME = the window's title
//   ("Pelikent" for the splash and main windows), WM_CLASS "pelikent",
//   "Pelikent"; the inner size is the X window's size (server-side frame).
//   An undecorated window (the splash) carries _MOTIF_WM_HINTS with no
//   decorations; a window with a minimum size has it in WM_NORMAL_HINTS.
//   Hidden windows are not mapped. The tray icon's window carries the
//   program's name too: tell it apart by size or class.
// - Debug lines: with G_MESSAGES_DEBUG=pelikent, GLib writes lines of the
//   log domain "pelikent" to the standard error, each as
//     "[monotonic <s>.<us>] <event>"
//   with the CLOCK_MONOTONIC reading (the clock of process.hrtime in node):
//     starting: identifier=<identifier>
//     activated                    (the first instance's event loop runs)
//     web context ready
//     window created: label=<label>
//     window shown: label=<label>      (the window became visible)
//     window hidden: label=<label>
//     window closed: label=<label>     (destroyed)
//     page load started: label=<label> url=<url>   (the document committed)
//     page load finished: label=<label> url=<url>
//   A load that fails reports started and finished with the failing address,
//   then the engine's error page reports a second pair with it; a navigation
//   that the window's hook refuses reports no page load, only
//     navigation refused: label=<label> url=<url>
//     web process ended: label=<label> reason=<crashed|memory-limit|requested>
//     page reloaded after the web process ended: label=<label> url=<url>
//   A window whose web process ends on its own loads the last address that
//   committed again (at most 3 times in 30 s, see crash_recovery.hpp); the
//   reload reports its page loads like any other.
//   With the debug lines on, pages' console messages go to the standard
//   output as well.
// - Website data: $XDG_DATA_HOME/<identifier> and $XDG_CACHE_HOME/<identifier>.
// - Single instance: a second launch on the same session bus activates the
//   first and ends with status 0.
#include <cctype>

#include <glib.h>

#include "app.hpp"
#include "platform/platform.hpp"

namespace pelikent::platform {
namespace {

class GtkPlatform final : public Platform {
 public:
  Result<int> run(const Manifest& manifest, Application application) override {
    // Everything GLib logs goes to the standard error; the standard output
    // is no channel of this windowed program.
    g_log_writer_default_set_use_stderr(TRUE);
    if (g_get_prgname() == nullptr && !manifest.product_name.empty()) {
      std::string name = manifest.product_name;
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      g_set_prgname(name.c_str());  // WM_CLASS "pelikent", "Pelikent"
    }
    if (!manifest.product_name.empty()) g_set_application_name(manifest.product_name.c_str());
    gtk::GtkApp app(manifest, std::move(application));
    return app.run();
  }
};

}  // namespace

std::unique_ptr<Platform> make_platform() { return std::make_unique<GtkPlatform>(); }

// On Linux the standard error is the program's channel for these (the
// desktop session's journal keeps what a program started from it writes).
void show_fatal_message(std::string_view) {}

}  // namespace pelikent::platform
