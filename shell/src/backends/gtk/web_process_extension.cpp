#include "web_process_extension.hpp"

#include <system_error>

#include "user_texts.hpp"

namespace pelikent::gtk {
namespace {

struct ExtensionSetting {
  std::string folder;
  WebProcessSetting setting;
};

bool holds_module(const std::filesystem::path& folder) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(folder / PELIKENT_WEB_PROCESS_MODULE, ignored);
}

// Emitted before each web process starts: the documented moment to set both.
void on_initialize_web_extensions(WebKitWebContext* context, gpointer data) {
  const auto& setting = *static_cast<const ExtensionSetting*>(data);
  webkit_web_context_set_web_extensions_directory(context, setting.folder.c_str());
  const WebProcessSetting& given = setting.setting;
  webkit_web_context_set_web_extensions_initialization_user_data(
      context,
      g_variant_new("(sssst)", given.judge_address.c_str(), given.judge_token.c_str(), given.bridge_scheme.c_str(),
                    given.bridge_key.c_str(), static_cast<guint64>(given.largest_record)));
}

}  // namespace

platform::Result<std::filesystem::path> web_process_extension_folder() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path installed = executable.parent_path() / PELIKENT_WEB_PROCESS_INSTALLED_DIR;
    if (holds_module(installed)) return installed.lexically_normal();
  }
  const std::filesystem::path built = PELIKENT_WEB_PROCESS_BUILD_DIR;
  if (holds_module(built)) return built;
  return platform::failure(std::string(user_texts::web_process_extension_missing) + PELIKENT_WEB_PROCESS_MODULE + " (" +
                           PELIKENT_WEB_PROCESS_INSTALLED_DIR + ", " + PELIKENT_WEB_PROCESS_BUILD_DIR + ")");
}

void load_web_process_extension(WebKitWebContext* context, const std::filesystem::path& folder,
                                WebProcessSetting setting) {
  auto* kept = new ExtensionSetting{folder.string(), std::move(setting)};
  g_signal_connect_data(
      context, "initialize-web-extensions", G_CALLBACK(on_initialize_web_extensions), kept,
      [](gpointer data, GClosure*) { delete static_cast<ExtensionSetting*>(data); }, GConnectFlags{});
}

}  // namespace pelikent::gtk
