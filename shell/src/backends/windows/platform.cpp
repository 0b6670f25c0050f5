// The Win32 + WebView2 platform.
//
// Observing the program from outside (tests on Windows):
// - Windows: one top-level window per window definition, titled as defined
//   ("Pelikent" for the splash and main windows), of class "PelikentWindow",
//   or "PelikentShadowWindow" for an undecorated window with a shadow (the
//   splash). Hidden windows are not visible; every window has a taskbar
//   button.
// - Website data: %LOCALAPPDATA%\<identifier> (the engine's user data folder).
// - The engine can be driven from outside through its remote debugging
//   port: WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS=--remote-debugging-port=<n>.
#include "app.hpp"
#include "platform/platform.hpp"

namespace pelikent::platform {
namespace {

class WindowsPlatform final : public Platform {
 public:
  Result<int> run(const Manifest& manifest, Application application) override {
    windows::WinApp app(manifest, std::move(application));
    return app.run();
  }
};

}  // namespace

std::unique_ptr<Platform> make_platform() { return std::make_unique<WindowsPlatform>(); }

}  // namespace pelikent::platform
