// Focus and position of the web view inside its window. The keyboard goes
// to the page whenever the window gets the focus or is activated without
// being minimised (Alt+Tab, a taskbar click, a restore, the tray's "show"):
// DefWindowProc gives it to the top-level window, where typing would go
// nowhere. And the engine hears every move of the window, or its pop-ups
// (select lists, date pickers, autofill, the find bar) and accessibility
// tools would place the page where the window used to be.
#pragma once

#include "window_component.hpp"

namespace pelikent::windows {

platform::Result<std::unique_ptr<WindowComponent>> make_view_component(const ViewContext& context);

}  // namespace pelikent::windows
