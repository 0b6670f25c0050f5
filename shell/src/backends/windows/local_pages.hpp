// Local pages: the asset table served under http://pelikent.localhost, the
// shell's own origin on this engine (a host of its own under ".localhost",
// answered by the web view itself, never by the network).
#pragma once

#include <string>
#include <string_view>

#include "com_ptr.hpp"
#include "window_component.hpp"
#include "platform/platform.hpp"

namespace pelikent::windows {

inline constexpr std::string_view local_origin = "http://pelikent.localhost";

// A name without a scheme ("splashscreen.html") names a local page.
std::string web_view_address(std::string_view url);
bool is_local_address(std::string_view address);
// The path of a local address ("/print.html"), without query or fragment.
std::string local_path(std::string_view address);

// Whether a window is one of the shell's own pages (its start page is
// local: the splash, print windows): only those get the local pages. Any
// other (the panel's) is refused them, whatever asks (its document, a
// frame, an image, a fetch, a worker), as a remote page cannot reach the
// shell's own scheme on WebKitGTK.
enum class LocalPages { served, refused };

// Answers every request of the view under the local origin: from the asset
// table, or refused (403); none goes to the network, and no page frames
// one. The window's safety rests on it: a failed registration fails it.
platform::Result<std::unique_ptr<WindowComponent>> make_local_pages_component(const ViewContext& context);

}  // namespace pelikent::windows
