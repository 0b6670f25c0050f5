// What the program carries about itself: identity, the splash window that
// the platform creates at start, web view settings, local assets, icons.
#pragma once

#include <array>
#include <string_view>

#include "platform/platform.hpp"

namespace pelikent {

// Built once, read-only for the life of the program.
const platform::Manifest& manifest();

// The one start window: the local splash page, undecorated, 460 × 340.
platform::WindowDefinition splash_window_spec();

// Application-wide settings that have no effect on the platform beyond what
// the Manifest fields above carry; kept so the program's fixed
// configuration is complete in one place.
struct ApplicationSettings {
  bool content_security_policy_in_development = false;  // none
  bool freeze_prototype = false;
  bool keep_local_page_policy_untouched = false;
  bool local_file_protocol = false;
  std::array<std::string_view, 0> local_file_protocol_paths{};
  bool isolated_bridge = false;
  std::array<std::string_view, 0> capability_selection{};  // empty: every capability applies
  bool extra_local_response_headers = false;
  bool tray_icon_from_manifest = false;  // created in code
  bool macos_private_api = false;
  bool gtk_application_id = false;
  std::string_view local_page_folder = "../src";
  std::array<std::string_view, 5> bundle_icons = {"icons/32x32.png", "icons/128x128.png",
                                                  "icons/128x128@2x.png", "icons/icon.ico",
                                                  "icons/icon.png"};
};

inline constexpr ApplicationSettings application_settings{};

}  // namespace pelikent
