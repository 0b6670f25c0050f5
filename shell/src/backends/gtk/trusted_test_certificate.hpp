// Test builds only: the https fixture's certificate, trusted for the hosts it
// names. Release builds are configured without one and trust nothing extra.
#pragma once

#include <webkit2/webkit2.h>

namespace pelikent::gtk {

// Does nothing unless the build names a certificate (PELIKENT_TEST_TRUSTED_CERT).
void trust_test_certificate(WebKitWebContext* context);

}  // namespace pelikent::gtk
