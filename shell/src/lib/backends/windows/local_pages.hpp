// Local pages: the asset table served under http://pelikent.localhost, the
// shell's own origin on this engine (a host of its own under ".localhost",
// answered by the web view itself, never by the network).
#pragma once

#include <string>
#include <string_view>

#include "com_ptr.hpp"
#include "platform/platform.hpp"

namespace pelikent::windows {

inline constexpr std::string_view local_origin = "http://pelikent.localhost";

// A name without a scheme ("splashscreen.html") names a local page.
std::string web_view_address(std::string_view url);
bool is_local_address(std::string_view address);
// The path of a local address ("/print.html"), without query or fragment.
std::string local_path(std::string_view address);

// Answers the view's requests under the local origin from the asset table.
HRESULT serve_local_pages(ICoreWebView2* view, ICoreWebView2Environment* environment,
                          const platform::Manifest& manifest);

}  // namespace pelikent::windows
