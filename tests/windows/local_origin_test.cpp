// The local origin judged once: the local host with a user name, a port or
// another scheme is no local page for the navigation policy, is answered
// by no one but the refusal of the local-page filter (never the network,
// where *.localhost is the loopback address), and its document is never
// Caller::local.
#include <gtest/gtest.h>

#include "codecs/url.hpp"
#include "core/navigation_policy.hpp"
#include "harness.hpp"
#include "text.hpp"

namespace pelikent::windows_tests {
namespace {

struct OriginCase {
  const wchar_t* address;
  bool local;  // the local page itself
};

const std::vector<OriginCase> origin_cases = {
    {L"http://pelikent.localhost/print.html", true},          {L"http://x@pelikent.localhost/print.html", false},
    {L"http://x:sifre@pelikent.localhost/print.html", false}, {L"http://pelikent.localhost:8080/print.html", false},
    {L"https://pelikent.localhost/print.html", false},
};

TEST(WindowsLocalOrigin, AnyOtherFormOfTheLocalHostIsRefusedByThePolicyTheFilterAndTheBridge) {
  for (const OriginCase& c : origin_cases) {
    const std::string address = windows::utf8(c.address);
    Harness harness;
    std::vector<platform::Caller> callers;
    harness.application.on_command = [&callers](platform::App&, const platform::Caller& caller, std::string_view,
                                                std::string_view) -> std::optional<platform::Reply> {
      callers.push_back(caller);
      return platform::Reply{.ok = true, .json = "null"};
    };
    bool navigates = false;
    webview2_double::ResourceAnswer in_print, in_main;
    auto result = harness.run({window("main"), window("print-1", "print.html")}, "print-1", [&](platform::App& app) {
      const platform::Result<Url> url = parse_url(address);
      ASSERT_TRUE(url) << address;
      navigates = allow_navigation(app, *url, LocalOrigins(app.local_origin()), build_settings(), false);
      in_print = harness.view("print-1").request_resource(c.address);
      in_main = harness.view("main").request_resource(c.address);
      // The print window's document, as the engine reports its Source.
      harness.view("print-1").source = c.address;
      harness.view("print-1").post_from_page(L"pelikent:1:save_download\n{}");
    });
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(navigates, c.local) << address;
    EXPECT_FALSE(in_print.reached_network) << address;
    EXPECT_FALSE(in_main.reached_network) << address;
    EXPECT_EQ(in_print.status, c.local ? 200 : 403) << address;
    EXPECT_EQ(in_main.status, 403) << address;
    ASSERT_EQ(callers.size(), 1u) << address;
    EXPECT_EQ(callers[0].local, c.local) << address;
  }
}

}  // namespace
}  // namespace pelikent::windows_tests
