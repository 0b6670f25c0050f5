// The bridge's way in: the web messages of the top document
// (WebMessageReceived) and the frames whose documents send theirs
// (FrameCreated, where the runtime has it). The window answers them; its
// safety rests on hearing them.
#pragma once

#include "window_component.hpp"

namespace pelikent::windows {

platform::Result<std::unique_ptr<WindowComponent>> make_web_messages_component(const ViewContext& context);

}  // namespace pelikent::windows
