#include "backends/shared/global_api.hpp"

#include <cstddef>

extern const unsigned char pelikent_global_api_js[];
extern const std::size_t pelikent_global_api_js_size;

namespace pelikent::shared {

std::string_view global_api_script() {
  return {reinterpret_cast<const char*>(pelikent_global_api_js), pelikent_global_api_js_size};
}

}  // namespace pelikent::shared
