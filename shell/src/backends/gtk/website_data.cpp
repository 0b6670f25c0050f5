#include "website_data.hpp"

#include <string>

#include <glib.h>

#include "trusted_test_certificate.hpp"
#include "user_texts.hpp"

namespace pelikent::gtk {
namespace {

std::string user_folder(const gchar* base, std::string_view identifier) {
  gchar* path = g_build_filename(base, std::string(identifier).c_str(), nullptr);
  std::string result(path);
  g_free(path);
  return result;
}

}  // namespace

platform::Result<WebKitWebContext*> make_web_context(std::string_view identifier) {
  if (identifier.empty() || identifier.find('/') != std::string_view::npos || identifier == "." || identifier == "..")
    return platform::failure(std::string(user_texts::identifier_unusable_for_data) + std::string(identifier));

  const std::string data_folder = user_folder(g_get_user_data_dir(), identifier);
  const std::string cache_folder = user_folder(g_get_user_cache_dir(), identifier);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_folder.c_str(), "base-cache-directory", cache_folder.c_str(), nullptr);
  if (data == nullptr) return platform::failure(std::string(user_texts::website_data_not_made));

  // Cookies are kept in memory unless they are given a file; the panel's
  // login should outlive the program, as in a browser.
  gchar* cookies = g_build_filename(data_folder.c_str(), "cookies.sqlite", nullptr);
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data), cookies,
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  g_free(cookies);

  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  if (context == nullptr) return platform::failure(std::string(user_texts::web_context_not_made));
  trust_test_certificate(context);
  return context;
}

}  // namespace pelikent::gtk
