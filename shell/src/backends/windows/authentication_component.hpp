// HTTP authentication challenges (BasicAuthenticationRequested): one reaches
// the user only for addresses the window's credentials hook allows, and the
// engine then asks the user itself; every other is cancelled. The window's
// safety rests on it where the runtime has the event.
#pragma once

#include "window_component.hpp"

namespace pelikent::windows {

platform::Result<std::unique_ptr<WindowComponent>> make_authentication_component(const ViewContext& context);

}  // namespace pelikent::windows
