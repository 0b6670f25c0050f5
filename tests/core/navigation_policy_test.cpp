#include "core/navigation_policy.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backends/fake/fake_app.hpp"
#include "example_settings.hpp"

namespace pelikent {
namespace {

constexpr Settings settings = testing::example_settings;

struct NavigationCase {
  std::string target;
  bool navigates;
  // What the system's default handler was given; none: nothing opened.
  std::optional<std::string> handed_off;
};

const NavigationCase navigation_cases[] = {
    // The panel and the product's own hosts stay in the window.
    {"https://panel.ornek.com.tr/login", true, std::nullopt},
    {"https://panel.ornek.com.tr/panel?sekme=ekip#ust", true, std::nullopt},
    {"https://ornek.com.tr/", true, std::nullopt},
    {"https://www.ornek.com.tr/fiyatlar", true, std::nullopt},
    {"https://destek.ornek.com.tr/", true, std::nullopt},
    {"https://a.b.ornek.com.tr/", true, std::nullopt},
    {"HTTPS://WWW.ORNEK.COM.TR/Yol", true, std::nullopt},
    {"https://panel.ornek.com.tr:8443/login", true, std::nullopt},
    // Plain http on the same hosts: the same answers.
    {"http://panel.ornek.com.tr/login", true, std::nullopt},
    {"http://ornek.com.tr/", true, std::nullopt},
    {"http://www.ornek.com.tr/", true, std::nullopt},
    {"http://depo.ornek.com.tr/dosya.pdf", false, "http://depo.ornek.com.tr/dosya.pdf"},
    // The storage host leaves for the browser.
    {"https://depo.ornek.com.tr/dosya.pdf", false, "https://depo.ornek.com.tr/dosya.pdf"},
    {"https://depo.ornek.com.tr/", false, "https://depo.ornek.com.tr/"},
    // Local servers are nobody's panel in a release build: another user of
    // the computer may run them.
    {"http://localhost:3001/login", false, "http://localhost:3001/login"},
    {"http://localhost/", false, "http://localhost/"},
    {"https://localhost:8443/", false, "https://localhost:8443/"},
    {"http://127.0.0.1:3001/panel", false, "http://127.0.0.1:3001/panel"},
    {"http://127.0.0.1/", false, "http://127.0.0.1/"},
    {"http://[::1]:3001/", false, "http://[::1]:3001/"},
    // Look-alikes go to the browser, serialised as the parser gives them.
    {"https://kotuornek.com.tr/", false, "https://kotuornek.com.tr/"},
    {"https://ornek.com.tr.kotu.example/giris", false, "https://ornek.com.tr.kotu.example/giris"},
    {"https://ornek.com.tr./", false, "https://ornek.com.tr./"},
    {"https://depo.ornek.com.tr./", false, "https://depo.ornek.com.tr./"},
    {"https://example.org", false, "https://example.org/"},
    {"https://EXAMPLE.org/Yol?a=1", false, "https://example.org/Yol?a=1"},
    // Addresses a page makes: a blob: is the document of the origin that
    // made it; data: and about: are nobody's. None is handed out.
    {"blob:https://panel.ornek.com.tr/6f1c2a7e-0d4b", true, std::nullopt},
    {"blob:http://www.ornek.com.tr/6f1c2a7e-0d4b", true, std::nullopt},
    {"blob:https://reklam.example.net/6f1c2a7e-0d4b", false, std::nullopt},
    {"blob:https://depo.ornek.com.tr/6f1c2a7e-0d4b", false, std::nullopt},
    {"blob:http://127.0.0.1:3001/6f1c2a7e-0d4b", false, std::nullopt},
    {"blob:http://localhost:3001/6f1c2a7e-0d4b", false, std::nullopt},
    {"blob:null/6f1c2a7e-0d4b", false, std::nullopt},
    {"blob:file:///tmp/6f1c2a7e", false, std::nullopt},
    {"blob:blob:https://panel.ornek.com.tr/6f1c2a7e", false, std::nullopt},
    {"blob:", false, std::nullopt},
    {"data:text/html,<p>Oturum süresi doldu</p>", false, std::nullopt},
    {"data:application/pdf;base64,JVBERi0=", false, std::nullopt},
    {"about:blank", false, std::nullopt},
    {"about:srcdoc", false, std::nullopt},
    {"about:blank#panel", false, std::nullopt},
    // The shell's own schemes.
    {"pelikent://app/splashscreen.html", true, std::nullopt},
    {"pelikent-ipc://app/save_download", true, std::nullopt},
    // Mail and telephone addresses go to their programs.
    {"mailto:destek@ornek.com.tr?subject=Merhaba", false, "mailto:destek@ornek.com.tr?subject=Merhaba"},
    {"tel:+905551112233", false, "tel:+905551112233"},
    // Everything else is only cancelled: no local files, no other programs.
    {"file:///etc/passwd", false, std::nullopt},
    {"file://localhost/tmp/belge.pdf", false, std::nullopt},
    {"ftp://ornek.com.tr/dosya", false, std::nullopt},
    {"ws://localhost:3001/", false, std::nullopt},
    {"zoommtg://zoom.us/join?confno=1", false, std::nullopt},
    {"javascript:alert(1)", false, std::nullopt},
    {"ms-settings:privacy", false, std::nullopt},
    // Addresses that do not parse are cancelled and handed to nobody.
    {"https://", false, std::nullopt},
    {"http://[::1/", false, std::nullopt},
    {"sunucu/yol", false, std::nullopt},
};

class MainWindowNavigation : public ::testing::TestWithParam<NavigationCase> {};

TEST_P(MainWindowNavigation, NavigatesOrCancelsAndHandsOnlySafeSchemesOff) {
  const auto& c = GetParam();
  fake::FakeApp app;
  const auto hook = make_navigation_hook(app, settings);

  EXPECT_EQ(hook(c.target), c.navigates) << c.target;

  std::vector<fake::Request> expected;
  if (c.handed_off) expected.push_back({"open_with_default", "", *c.handed_off});
  EXPECT_EQ(app.actions(), expected) << c.target;
}

INSTANTIATE_TEST_SUITE_P(Targets, MainWindowNavigation, ::testing::ValuesIn(navigation_cases));

TEST(NavigationPolicy, CancelsEvenWhenTheDefaultHandlerFails) {
  fake::FakeApp app;
  app.fail("open_with_default", "no application for the scheme");
  const auto url = parse_url("https://example.org/");
  ASSERT_TRUE(url.has_value());

  EXPECT_FALSE(allow_navigation(app, *url, settings));
  EXPECT_EQ(app.requests_of("open_with_default").size(), 1u);
}

struct HostCase {
  Url url;
  bool allowed;
};

Url with_host(std::optional<std::string> host, std::string scheme = "https") {
  Url url;
  url.scheme = std::move(scheme);
  url.host = std::move(host);
  url.path = "/";
  return url;
}

// Hosts exactly as given, without the parser: the rule folds no case and
// trims nothing itself.
const HostCase host_cases[] = {
    {with_host("ornek.com.tr"), true},
    {with_host("panel.ornek.com.tr"), true},
    {with_host("x.y.z.ornek.com.tr"), true},
    {with_host(".ornek.com.tr"), true},
    {with_host("depo.ornek.com.tr"), false},
    {with_host("alt.depo.ornek.com.tr"), true},
    {with_host("Panel.ornek.com.tr"), true},
    {with_host("PANEL.ORNEK.COM.TR"), false},
    {with_host("ornek.com.tr."), false},
    {with_host("kotuornek.com.tr"), false},
    {with_host("ornek.com"), false},
    {with_host("localhost"), false},
    {with_host("localhost."), false},
    {with_host("127.0.0.1"), false},
    {with_host("127.0.0.2"), false},
    {with_host("[::1]"), false},
    {with_host(""), false},
    {with_host(std::nullopt, "mailto"), false},
};

// The shell's own origins come from the backend: a web view that serves the
// local pages under a web origin (the Windows one) keeps exactly that
// origin in the window, and the GTK scheme is nothing special to the core.
struct LocalOriginCase {
  platform::LocalOrigin declared;
  std::string target;
  bool navigates;
  std::optional<std::string> handed_off;
};

const platform::LocalOrigin web_view_origin{.pages = "http://pelikent.localhost", .bridge = ""};
const platform::LocalOrigin scheme_origin{.pages = "pelikent://app", .bridge = "pelikent-ipc://app"};

const LocalOriginCase local_origin_cases[] = {
    {web_view_origin, "http://pelikent.localhost/splashscreen.html", true, std::nullopt},
    {web_view_origin, "http://pelikent.localhost/", true, std::nullopt},
    {web_view_origin, "http://PELIKENT.localhost/print.html", true, std::nullopt},
    {web_view_origin, "blob:http://pelikent.localhost/6f1c2a7e-0d4b", true, std::nullopt},
    // Only the very origin: another port, scheme or host is the web's.
    {web_view_origin, "blob:http://pelikent.localhost:8080/6f1c2a7e-0d4b", false, std::nullopt},
    {web_view_origin, "http://pelikent.localhost:8080/", false, "http://pelikent.localhost:8080/"},
    // A user name or password is no part of the origin, but the engine does
    // not serve the local pages at such an address: it is the web's too.
    {web_view_origin, "http://x@pelikent.localhost/print.html", false, "http://x@pelikent.localhost/print.html"},
    {web_view_origin, "http://x:sifre@pelikent.localhost/", false, "http://x:sifre@pelikent.localhost/"},
    {web_view_origin, "blob:http://x@pelikent.localhost/6f1c2a7e-0d4b", false, std::nullopt},
    {web_view_origin, "https://pelikent.localhost/", false, "https://pelikent.localhost/"},
    {web_view_origin, "http://kotu.pelikent.localhost/", false, "http://kotu.pelikent.localhost/"},
    {web_view_origin, "http://pelikent.localhost.kotu.example/", false, "http://pelikent.localhost.kotu.example/"},
    // The GTK backend's schemes mean nothing to a backend that does not declare them.
    {web_view_origin, "pelikent://app/splashscreen.html", false, std::nullopt},
    {web_view_origin, "pelikent-ipc://app/save_download", false, std::nullopt},
    // A scheme of the backend's own is its own throughout.
    {scheme_origin, "pelikent://app/print.html", true, std::nullopt},
    {scheme_origin, "pelikent-ipc://app/save_download", true, std::nullopt},
    {scheme_origin, "http://pelikent.localhost/", false, "http://pelikent.localhost/"},
    // A backend without a bridge address: the pages alone.
    {{.pages = "pelikent://app", .bridge = ""}, "pelikent-ipc://app/save_download", false, std::nullopt},
};

class DeclaredLocalOrigin : public ::testing::TestWithParam<LocalOriginCase> {};

TEST_P(DeclaredLocalOrigin, KeepsTheBackendsOwnOriginInTheWindow) {
  const auto& c = GetParam();
  fake::FakeApp app;
  app.set_local_origin(c.declared);
  const auto hook = make_navigation_hook(app, settings);

  EXPECT_EQ(hook(c.target), c.navigates) << c.target;

  std::vector<fake::Request> expected;
  if (c.handed_off) expected.push_back({"open_with_default", "", *c.handed_off});
  EXPECT_EQ(app.actions(), expected) << c.target;
}

INSTANTIATE_TEST_SUITE_P(Origins, DeclaredLocalOrigin, ::testing::ValuesIn(local_origin_cases));

TEST(LocalOrigin, PageAddressIsThePageUnderTheOrigin) {
  EXPECT_EQ(web_view_origin.page_address("print.html"), "http://pelikent.localhost/print.html");
  EXPECT_EQ(web_view_origin.page_address("//sub/page.html?x=1"), "http://pelikent.localhost/sub/page.html?x=1");
  EXPECT_EQ(scheme_origin.page_address(""), "pelikent://app/");
}

class AllowedHost : public ::testing::TestWithParam<HostCase> {};

TEST_P(AllowedHost, ComparesTheWholeHostText) {
  EXPECT_EQ(is_allowed_host(GetParam().url, settings), GetParam().allowed) << GetParam().url.host_text();
}

INSTANTIATE_TEST_SUITE_P(Hosts, AllowedHost, ::testing::ValuesIn(host_cases));

TEST(AllowedHost, IgnoresThePort) {
  auto url = with_host("depo.ornek.com.tr");
  url.port = 8443;
  EXPECT_FALSE(is_allowed_host(url, settings));
  url.host = "panel.ornek.com.tr";
  EXPECT_TRUE(is_allowed_host(url, settings));
}

// A development build shows its start address's origin as a panel, and no
// other local server: not another port, host or scheme of the same computer.
constexpr Settings development_settings{
    .panel_host = "panel.ornek.com.tr",
    .product_domain = "ornek.com.tr",
    .storage_host = "depo.ornek.com.tr",
    .start_url = "http://localhost:3001/login",
};

const NavigationCase development_cases[] = {
    {"http://localhost:3001/login", true, std::nullopt},
    {"http://localhost:3001/panel/hastalar?sira=ad", true, std::nullopt},
    {"http://LOCALHOST:3001/panel", true, std::nullopt},
    {"blob:http://localhost:3001/6f1c2a7e-0d4b", true, std::nullopt},
    {"https://panel.ornek.com.tr/login", true, std::nullopt},
    {"http://localhost:3002/dosyalar/dis-rapor.pdf", false, "http://localhost:3002/dosyalar/dis-rapor.pdf"},
    {"http://localhost/", false, "http://localhost/"},
    {"https://localhost:3001/login", false, "https://localhost:3001/login"},
    {"http://127.0.0.1:3001/login", false, "http://127.0.0.1:3001/login"},
    {"http://127.0.0.1:41234/", false, "http://127.0.0.1:41234/"},
    {"blob:http://127.0.0.1:41234/6f1c2a7e-0d4b", false, std::nullopt},
    {"data:text/html,<p>Oturum süresi doldu</p>", false, std::nullopt},
    {"about:blank", false, std::nullopt},
};

class DevelopmentBuildNavigation : public ::testing::TestWithParam<NavigationCase> {};

TEST_P(DevelopmentBuildNavigation, ShowsOnlyTheStartAddressesOriginOfTheLocalServers) {
  const auto& c = GetParam();
  fake::FakeApp app;
  const auto hook = make_navigation_hook(app, development_settings);

  EXPECT_EQ(hook(c.target), c.navigates) << c.target;

  std::vector<fake::Request> expected;
  if (c.handed_off) expected.push_back({"open_with_default", "", *c.handed_off});
  EXPECT_EQ(app.actions(), expected) << c.target;
}

INSTANTIATE_TEST_SUITE_P(Targets, DevelopmentBuildNavigation, ::testing::ValuesIn(development_cases));

TEST(DevelopmentBuild, AsksForCredentialsOnlyAtTheStartAddressesOrigin) {
  for (const auto& [address, asks] :
       std::vector<std::pair<std::string, bool>>{{"http://localhost:3001/korumali", true},
                                                 {"http://localhost:3002/korumali", false},
                                                 {"http://127.0.0.1:3001/korumali", false}}) {
    const auto url = parse_url(address);
    ASSERT_TRUE(url.has_value()) << address;
    EXPECT_EQ(may_ask_for_credentials(*url, development_settings), asks) << address;
    EXPECT_FALSE(may_ask_for_credentials(*url, settings)) << address;
  }
}

}  // namespace
}  // namespace pelikent
