#include "core/manifest.hpp"

#include "core/assets.hpp"
#include "core/window_labels.hpp"

namespace pelikent {
namespace {

constexpr std::string_view version_text = "1.0.0";

struct VersionNumbers {
  int major = 0;
  int minor = 0;
  int patch = 0;
};

// "major.minor.patch", plain decimal numbers; checked when compiling.
constexpr VersionNumbers parse_version(std::string_view text) {
  int parts[3] = {0, 0, 0};
  int index = 0;
  for (const char c : text) {
    if (c == '.') {
      if (++index > 2) throw "a version has three parts";
    } else if (c >= '0' && c <= '9') {
      parts[index] = parts[index] * 10 + (c - '0');
    } else {
      throw "a version is made of digits and dots";
    }
  }
  if (index != 2) throw "a version has three parts";
  return {parts[0], parts[1], parts[2]};
}

constexpr VersionNumbers version_numbers = parse_version(version_text);
static_assert(parse_version("12.3.45").minor == 3 && parse_version("12.3.45").patch == 45);

}  // namespace

platform::WindowDefinition splash_window_definition() {
  platform::WindowDefinition definition;
  definition.label = std::string(splash_window_label);
  definition.url = "splashscreen.html";  // a local page of the shell's own origin
  definition.title = "Pelikent";
  definition.inner_size = {460, 340};
  definition.min_inner_size = std::nullopt;
  definition.centered = true;
  definition.visible = true;
  definition.focus = true;
  definition.resizable = false;
  definition.decorations = false;
  definition.shadow = true;
  definition.user_agent = std::nullopt;
  return definition;
}

const platform::Manifest& manifest() {
  static const platform::Manifest built = [] {
    platform::Manifest m;
    m.product_name = "Pelikent";
    m.version = std::string(version_text);
    m.identifier = "com.pelikent.desktop";
    m.package = platform::PackageInfo{
        .name = "Pelikent",
        .version_major = version_numbers.major,
        .version_minor = version_numbers.minor,
        .version_patch = version_numbers.patch,
        .authors = "Velmora Yazılım",
        .description = "Pelikent klinik yönetimi — macOS masaüstü uygulaması",
        .package_name = "pelikent-desktop",
    };
    m.start_windows.push_back(splash_window_definition());
    m.content_security_policy = std::nullopt;
    m.global_page_api = true;
    m.assets = lookup_asset;
    m.default_window_icon = default_window_icon();
    return m;
  }();
  return built;
}

}  // namespace pelikent
