// The window's top-level navigations: each judged before its request is
// sent (NavigationStarting), its document's commit (ContentLoading) and end
// (NavigationCompleted) reported; and no window the shell does not manage
// opens (NewWindowRequested): the panel shell script turns pop-ups into
// navigations and frames of its own. The window's safety rests on it.
#pragma once

#include "window_component.hpp"

namespace pelikent::windows {

platform::Result<std::unique_ptr<WindowComponent>> make_navigation_component(const ViewContext& context);

}  // namespace pelikent::windows
