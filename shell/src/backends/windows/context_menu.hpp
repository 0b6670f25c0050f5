// The engine's context menu, cut down to what leads somewhere in this
// shell: editing (undo, cut, copy, paste, select all, emoji, spelling),
// copying a link or an image, and back, forward and reload, which the
// window's navigation hook still judges. Everything else goes: opening a
// link, an image or a frame in a window of the engine's own, which the
// shell does not manage; "save as" of a page, a link, an image or a media
// file, which writes through the engine's own file dialog past the
// download hook; the engine's print preview, past the shell's printing;
// QR codes, sharing, searching the web, and any item a later runtime
// adds. Items are known by name (ICoreWebView2ContextMenuItem::get_Name,
// the English label in lower camel case): what is not known to stay in
// the page goes. "Inspect" stays in a development build only.
#pragma once

#include <string_view>

#include "window_component.hpp"

namespace pelikent::windows {

bool context_menu_item_stays(std::wstring_view name, bool developer_tools);

platform::Result<std::unique_ptr<WindowComponent>> make_context_menu_component(const ViewContext& context);

}  // namespace pelikent::windows
