#include "page_scripts.hpp"

#include "bridge.hpp"

namespace pelikent::windows {

std::string top_level_only(const std::string& script) {
  // A function of its own: the guard's return leaves the page's globals alone.
  return "if (window === window.top) (function () {\n" + script + "\n}).call(window);\n";
}

std::vector<std::string> document_scripts(const std::vector<std::string>& platform_scripts,
                                          const std::vector<platform::Plugin>& plugins, bool global_page_api,
                                          const std::vector<std::string>& window_scripts) {
  std::vector<std::string> scripts;
  scripts.emplace_back(bridge_script());
  if (global_page_api) scripts.emplace_back(global_api_script());
  for (const std::string& script : platform_scripts) scripts.push_back(script);
  for (const platform::Plugin& plugin : plugins)
    for (const std::string& script : plugin.page_scripts) scripts.push_back(script);
  for (const std::string& script : window_scripts) scripts.push_back(top_level_only(script));
  return scripts;
}

}  // namespace pelikent::windows
