// The engine's settings of a web view, put once when its controller is
// there. Where WebView2's own default differs from this shell's, the
// shell's is put: no zoom by keyboard (or by Ctrl and the wheel) in any
// window, as on WebKitGTK; the developer tools (F12, Ctrl+Shift+I, the
// context menu's "Inspect") only in a development build; the window's user
// agent, where it has one; web messages on, since the bridge is made of them.
#pragma once

#include "window_component.hpp"

namespace pelikent::windows {

void put_view_settings(ICoreWebView2Settings* settings, const platform::WindowDefinition& definition,
                       bool developer_tools);

platform::Result<std::unique_ptr<WindowComponent>> make_settings_component(const ViewContext& context);

}  // namespace pelikent::windows
