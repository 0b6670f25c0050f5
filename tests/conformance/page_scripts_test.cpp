// Page scripts in the real engine: their order, their frames, and the
// bridge objects they find.
#include <gtest/gtest.h>

#include "seam_run.hpp"

namespace pelikent::testing {
namespace {

// A script that notes itself, whether the bridge is already there, and its frame.
std::string noting(const std::string& name) {
  return "(window.__order = window.__order || []).push('" + name +
         ":' + typeof window.__PELIKENT_INTERNALS__ + ':' + (window === window.top ? 'top' : 'frame'));";
}

// The same, and whether the public page API is there too.
std::string noting_with_api(const std::string& name) {
  return "(window.__order = window.__order || []).push('" + name +
         ":' + typeof window.__PELIKENT_INTERNALS__ + ':' + typeof window.__PELIKENT__ + ':' + "
         "(window === window.top ? 'top' : 'frame'));";
}

TEST(PageScripts, BridgePlatformScriptsThenPluginsInOrderInAllFramesThenWindowScriptsInTheTopFrame) {
  SeamRun backend;
  backend.application.platform_page_scripts = {noting_with_api("platform-1"), noting_with_api("platform-2")};
  backend.application.plugins = {
      platform::Plugin{"first", {noting("first-1"), noting("first-2")}},
      platform::Plugin{"second", {noting("second")}},
  };
  auto definition = SeamRun::window("w", "order.html");
  definition.page_scripts = {noting("window-1"), noting("window-2")};
  backend.manifest.start_windows.push_back(definition);
  backend.add_page("/order.html", std::string("<!doctype html><script>") + page_helpers + R"js(
window.__order.push('page');
addEventListener('load', () => report({ top: window.__order, frame: window.__frameOrder }));
</script><iframe srcdoc="<script>parent.__frameOrder = window.__order.slice()</script>"></iframe>)js");

  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_EQ(backend.reports.size(), 1u);
  EXPECT_EQ(backend.reports[0],
            R"({"top":["platform-1:object:object:top","platform-2:object:object:top","first-1:object:top",)"
            R"("first-2:object:top","second:object:top","window-1:object:top","window-2:object:top","page"],)"
            R"("frame":["platform-1:object:object:frame","platform-2:object:object:frame","first-1:object:frame",)"
            R"("first-2:object:frame","second:object:frame"]})");
}

const char* const bridge_objects_page = R"js(
const internals = Object.getOwnPropertyDescriptor(window, '__PELIKENT_INTERNALS__');
const results = {
  internals: [typeof internals.value.invoke, internals.writable, internals.configurable, internals.enumerable,
              Object.isFrozen(internals.value)],
  publicApi: typeof window.__PELIKENT__,
};
if (window.__PELIKENT__) {
  const api = Object.getOwnPropertyDescriptor(window, '__PELIKENT__');
  const core = Object.getOwnPropertyDescriptor(api.value, 'core');
  results.publicDescriptors = [api.writable, api.configurable, core.writable, core.configurable,
                               Object.isFrozen(core.value)];
}
// A page that replaces the globals or fetch does not take the bridge over.
try { window.__PELIKENT_INTERNALS__ = null; } catch (e) {}
try { delete window.__PELIKENT_INTERNALS__; } catch (e) {}
window.fetch = () => Promise.reject('hijacked');
results.ourGlobalsListed = Object.keys(window).filter((name) => name.startsWith('__PELIKENT'));
call('echo', { still: 'works' }).then((value) => { results.afterTampering = value; report(results); });
)js";

struct ApiCase {
  const char* name;
  bool global_page_api;
  const char* expected;
};

void PrintTo(const ApiCase& c, std::ostream* out) { *out << c.name; }

class BridgeObjects : public ::testing::TestWithParam<ApiCase> {};

TEST_P(BridgeObjects, AreFixedAndThePublicOneFollowsTheManifest) {
  SeamRun backend;
  backend.manifest.global_page_api = GetParam().global_page_api;
  backend.manifest.start_windows.push_back(SeamRun::window("w", "objects.html"));
  backend.add_page("/objects.html",
                   std::string("<!doctype html><script>") + page_helpers + bridge_objects_page + "</script>");

  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_EQ(backend.reports.size(), 1u);
  EXPECT_EQ(backend.reports[0], GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    GlobalPageApi, BridgeObjects,
    ::testing::Values(ApiCase{"on", true,
                              R"({"internals":["function",false,false,false,true],"publicApi":"object",)"
                              R"("publicDescriptors":[false,false,false,false,true],"ourGlobalsListed":[],)"
                              R"("afterTampering":{"still":"works"}})"},
                      ApiCase{"off", false,
                              R"({"internals":["function",false,false,false,true],"publicApi":"undefined",)"
                              R"("ourGlobalsListed":[],"afterTampering":{"still":"works"}})"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelikent::testing
