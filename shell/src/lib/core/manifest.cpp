#include "core/manifest.hpp"

#include "core/assets.hpp"

namespace pelikent {

platform::WindowSpec splash_window_spec() {
  platform::WindowSpec spec;
  spec.label = "splash";
  spec.url = "splashscreen.html";  // a local page of the shell's own origin
  spec.title = "Pelikent";
  spec.inner_size = {460, 340};
  spec.min_inner_size = std::nullopt;
  spec.centered = true;
  spec.visible = true;
  spec.focus = true;
  spec.resizable = false;
  spec.decorations = false;
  spec.shadow = true;
  spec.user_agent = std::nullopt;
  return spec;
}

const platform::Manifest& manifest() {
  static const platform::Manifest built = [] {
    platform::Manifest m;
    m.product_name = "Pelikent";
    m.version = "1.0.0";
    m.identifier = "com.pelikent.desktop";
    m.package = platform::PackageInfo{
        .name = "Pelikent",
        .version_major = 1,
        .version_minor = 0,
        .version_patch = 0,
        .authors = "Velmora Yazılım",
        .description = "Pelikent klinik yönetimi — macOS masaüstü uygulaması",
        .package_name = "pelikent-desktop",
    };
    m.start_windows.push_back(splash_window_spec());
    m.content_security_policy = std::nullopt;
    m.global_page_api = true;
    m.assets = lookup_asset;
    m.default_window_icon = default_window_icon();
    return m;
  }();
  return built;
}

}  // namespace pelikent
