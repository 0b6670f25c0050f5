#include "page_scripts.hpp"

#include "backends/shared/global_api.hpp"
#include "bridge.hpp"

namespace pelikent::gtk {
namespace {

void add_script(WebKitUserContentManager* manager, std::string_view source, WebKitUserContentInjectedFrames frames) {
  const std::string text(source);
  WebKitUserScript* script =
      webkit_user_script_new(text.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace

WebKitUserContentManager* make_page_scripts(const std::vector<std::string>& platform_scripts,
                                            const std::vector<platform::Plugin>& plugins, bool global_page_api,
                                            const std::vector<std::string>& window_scripts) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  add_script(manager, bridge_script(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
  if (global_page_api) add_script(manager, shared::global_api_script(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
  for (const std::string& script : platform_scripts) add_script(manager, script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
  for (const platform::Plugin& plugin : plugins)
    for (const std::string& script : plugin.page_scripts)
      add_script(manager, script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
  for (const std::string& script : window_scripts) add_script(manager, script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
  return manager;
}

}  // namespace pelikent::gtk
