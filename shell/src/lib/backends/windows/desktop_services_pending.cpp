// The Win32 desktop services that are not in this build yet (they come with
// the Win32 services' own files): each says so instead of pretending.
#include "desktop_services.hpp"

namespace pelikent::windows {
namespace {

platform::Result<> not_yet(std::string_view service) {
  return platform::failure("bu derlemede henüz yok: " + std::string(service));
}

}  // namespace

platform::Result<> show_notification(std::string_view, std::string_view) { return not_yet("bildirimler"); }
platform::Result<> open_with_default(std::string_view) { return not_yet("varsayılan uygulama"); }
platform::Result<> show_in_folder(const std::filesystem::path&) { return not_yet("klasörde gösterme"); }
std::optional<std::filesystem::path> downloads_folder() { return std::nullopt; }
std::filesystem::path temp_folder() { return std::filesystem::temp_directory_path(); }
platform::Result<> create_tray(platform::App&, TrayDefinition) { return not_yet("bildirim alanı simgesi"); }

}  // namespace pelikent::windows
