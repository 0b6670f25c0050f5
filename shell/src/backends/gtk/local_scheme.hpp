// Local pages: the shell's own origin, pelikent://app, served from the
// manifest's asset table.
#pragma once

#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "platform/platform.hpp"

namespace pelikent::gtk {

// The schemes this backend registers: local pages at pelikent://app/<asset>,
// the bridge at pelikent-ipc://app/<command>.
inline constexpr std::string_view local_page_scheme = "pelikent";
inline constexpr std::string_view local_page_host = "app";
inline constexpr std::string_view bridge_scheme = "pelikent-ipc";

// What this backend declares as App::local_origin.
platform::LocalOrigin local_origin();

// Serves pelikent://app/<path> through Manifest::assets. A path that is not
// there, or another host, gets a 404 with the failure text. The manifest
// must outlive the context's use of the scheme.
void register_local_page_scheme(WebKitWebContext* context, const platform::Manifest& manifest);

// "print.html" → "pelikent://app/print.html"; addresses with a scheme stay.
std::string web_view_address(std::string_view url);

// Whether a web view address (as web_view_address gives it) is a page of
// the shell's own origin.
bool is_local_page_address(std::string_view address);

}  // namespace pelikent::gtk
