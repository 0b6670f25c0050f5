// The Windows platform. Its desktop services (folders, the default handler,
// reveal in Explorer, tray, notifications, the single instance) stand in
// this folder, one per file; the web view's window comes with WebView2.
#include "platform/platform.hpp"

namespace pelikent::platform {
namespace {

class WindowsPlatform final : public Platform {
 public:
  Result<int> run(const Manifest&, Application) override {
    return failure("bu derlemede web görünümü yok (WebView2 penceresi henüz yapılmadı)");
  }
};

}  // namespace

std::unique_ptr<Platform> make_platform() { return std::make_unique<WindowsPlatform>(); }

}  // namespace pelikent::platform
