// Build settings for tests: hosts unlike the build's own, so nothing can
// pass by matching those.
#pragma once

#include "core/settings.hpp"

namespace pelikent::testing {

inline constexpr Settings example_settings{
    .panel_host = "panel.ornek.com.tr",
    .product_domain = "ornek.com.tr",
    .storage_host = "depo.ornek.com.tr",
    .start_url = "",
};

}  // namespace pelikent::testing
