// The Win32 desktop services that are not in this build yet (they come with
// files of their own): each says so instead of pretending.
#include "desktop_services.hpp"

namespace pelikent::windows {
namespace {

platform::Result<> not_yet(std::string_view service) {
  return platform::failure("bu derlemede henüz yok: " + std::string(service));
}

}  // namespace

platform::Result<> show_notification(std::string_view, std::string_view) { return not_yet("bildirimler"); }
platform::Result<> create_tray(platform::App&, TrayDefinition) { return not_yet("bildirim alanı simgesi"); }

}  // namespace pelikent::windows
