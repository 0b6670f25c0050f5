// The public page API (global_api.js): window.__PELIKENT__.core.invoke over
// the internal bridge object that each backend's bridge script defines. A
// backend adds it right after its bridge script when the manifest asks for it.
#pragma once

#include <string_view>

namespace pelikent::shared {

std::string_view global_api_script();

}  // namespace pelikent::shared
