// The page's own window.close() (WindowCloseRequested): a close request of
// the window, carried out later; print windows only the user closes. A
// failed registration leaves the page unable to close its window, nothing
// worse.
#pragma once

#include "window_component.hpp"

namespace pelikent::windows {

platform::Result<std::unique_ptr<WindowComponent>> make_page_close_component(const ViewContext& context);

}  // namespace pelikent::windows
