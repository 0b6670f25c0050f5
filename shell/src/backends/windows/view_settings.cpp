#include "view_settings.hpp"

#include "text.hpp"

namespace pelikent::windows {

void put_view_settings(ICoreWebView2Settings* settings, const platform::WindowDefinition& definition,
                       bool developer_tools) {
  settings->put_IsWebMessageEnabled(TRUE);
  settings->put_IsZoomControlEnabled(FALSE);
  settings->put_AreDevToolsEnabled(developer_tools ? TRUE : FALSE);
  if (definition.user_agent) {
    if (auto settings2 =
            ComPtr<ICoreWebView2Settings>(settings).query<ICoreWebView2Settings2>(IID_ICoreWebView2Settings2))
      settings2->put_UserAgent(wide(*definition.user_agent).c_str());
  }
}

platform::Result<std::unique_ptr<WindowComponent>> make_settings_component(const ViewContext& context) {
  ComPtr<ICoreWebView2Settings> settings;
  if (SUCCEEDED(context.view->get_Settings(settings.put())) && settings)
    put_view_settings(settings.get(), *context.definition, context.developer_tools);
  // Put once; nothing to hear afterwards.
  return std::make_unique<WindowComponent>();
}

}  // namespace pelikent::windows
