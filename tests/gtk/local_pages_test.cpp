// Local pages under pelikent://app, and where website data goes.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "backend_run.hpp"
#include "test_server.hpp"

namespace pelikent::testing {
namespace {

std::vector<std::uint8_t> png_of_size(int width, int height) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, 0x2060a0ff);
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return bytes;
}

const char* const local_page = R"js(
(async () => {
  const results = { origin: location.origin };
  const found = await fetch('data.json');
  results.found = [found.status, found.headers.get('content-type'), await found.text()];
  const missing = await fetch('nothing.txt');
  results.missing = [missing.status, await missing.text()];
  results.image = await new Promise((resolve) => {
    const image = new Image();
    image.onload = () => resolve([image.naturalWidth, image.naturalHeight]);
    image.onerror = () => resolve('error');
    image.src = 'logo.png';
  });
  await report(results);
})();
)js";

struct PolicyCase {
  const char* name;
  std::optional<std::string> policy;
  const char* image;  // what the page's image gives
};

void PrintTo(const PolicyCase& c, std::ostream* out) { *out << c.name; }

class LocalPages : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(LocalPages, ServedUnderTheShellsOriginFromTheAssets) {
  BackendRun backend;
  backend.manifest.content_security_policy = GetParam().policy;
  backend.add_page("/page.html", std::string("<!doctype html><script>") + page_helpers + local_page + "</script>");
  backend.add_page("/data.json", R"({"k":1})");
  backend.add_asset("/logo.png", png_of_size(3, 2), "image/png");
  backend.manifest.start_windows.push_back(BackendRun::window("local", "page.html"));

  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_EQ(backend.reports.size(), 1u);
  EXPECT_EQ(backend.reports[0],
            std::string(R"({"origin":"pelikent://app","found":[200,"application/json","{\"k\":1}"],)") +
                R"("missing":[404,"asset not found: /nothing.txt"],"image":)" + GetParam().image + "}");
}

INSTANTIATE_TEST_SUITE_P(ContentSecurityPolicy, LocalPages,
                         ::testing::Values(PolicyCase{"none", std::nullopt, "[3,2]"},
                                           PolicyCase{"images_refused", "img-src 'none'", "\"error\""}),
                         [](const auto& info) { return std::string(info.param.name); });

std::set<std::string> entries(const std::filesystem::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    names.insert(entry.path().filename().string());
  return names;
}

WebKitHardwareAccelerationPolicy acceleration_of_window_titled(const std::string& title) {
  GList* all = gtk_window_list_toplevels();
  std::optional<WebKitHardwareAccelerationPolicy> policy;
  for (GList* item = all; item != nullptr; item = item->next) {
    if (gtk_window_get_title(GTK_WINDOW(item->data)) != title) continue;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item->data));
    if (WEBKIT_IS_WEB_VIEW(child))
      policy = webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(child)));
  }
  g_list_free(all);
  if (!policy) throw std::runtime_error("no web view in a window titled " + title);
  return *policy;
}

// The shell's own pages get their first frame without waiting for the GL
// compositor; remote pages keep the engine's default.
TEST(LocalPages, DrawnWithoutAcceleratedCompositingRemotePagesKeepTheDefault) {
  BackendRun backend;
  TestServer server;
  server.add("/remote.html", ServedPage{.body = "<!doctype html>remote", .headers = {}});
  backend.add_page("/page.html", "<!doctype html>local");
  const WebKitHardwareAccelerationPolicy default_policy = [] {
    WebKitSettings* settings = webkit_settings_new();
    const auto policy = webkit_settings_get_hardware_acceleration_policy(settings);
    g_object_unref(settings);
    return policy;
  }();
  ASSERT_NE(default_policy, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  const std::vector<std::pair<std::string, std::string>> windows = {{"by name", "page.html"},
                                                                    {"by address", "pelikent://app/page.html"},
                                                                    {"remote", server.origin() + "/remote.html"}};
  for (const auto& [title, url] : windows) {
    auto definition = BackendRun::window(title, url);
    definition.title = title;
    backend.manifest.start_windows.push_back(definition);
  }
  std::map<std::string, WebKitHardwareAccelerationPolicy> policies;
  backend.setup = [&](platform::App& app) -> platform::Result<> {
    for (const auto& [title, url] : windows) policies[title] = acceleration_of_window_titled(title);
    after(0, [&app] { app.exit(0); });
    return {};
  };

  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  EXPECT_EQ(policies["by name"], WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  EXPECT_EQ(policies["by address"], WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  EXPECT_EQ(policies["remote"], default_policy);
}

TEST(WebsiteData, KeptInFoldersNamedAfterTheIdentifierOnly) {
  BackendRun backend;
  TestServer server;
  server.add("/cookie.html", std::string("<!doctype html><script>") + page_helpers +
                                 "document.cookie = 'giris=1; max-age=3600';"
                                 "localStorage.setItem('k', 'v'); report(document.cookie);</script>");
  backend.manifest.start_windows.push_back(BackendRun::window("w", server.origin() + "/cookie.html"));

  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_EQ(backend.reports, std::vector<std::string>{"\"giris=1\""});
  const std::string& identifier = backend.manifest.identifier;
  EXPECT_EQ(entries(backend.home), (std::set<std::string>{"cache", "data", "work"}));
  EXPECT_TRUE(entries(backend.working_folder).empty());
  EXPECT_EQ(entries(backend.home / "data"), std::set<std::string>{identifier});
  EXPECT_TRUE(entries(backend.home / "data" / identifier).contains("cookies.sqlite"));
  // Besides ours, only the graphics and settings stacks' own caches.
  std::set<std::string> cache = entries(backend.home / "cache");
  EXPECT_TRUE(cache.contains(identifier));
  for (const char* foreign : {"mesa_shader_cache", "dconf"}) cache.erase(foreign);
  EXPECT_EQ(cache, std::set<std::string>{identifier});
}

}  // namespace
}  // namespace pelikent::testing
