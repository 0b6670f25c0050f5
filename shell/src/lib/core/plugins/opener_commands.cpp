// opener — hands an address to the system's default handler, within the
// address scope that the call's grant carries.
#include "core/permissions/patterns.hpp"
#include "core/plugins/opener_scope.hpp"
#include "core/plugins/platform_command.hpp"
#include "codecs/url.hpp"

namespace pelikent::plugins {

bool address_in_scope(const permissions::ScopeValues& scope, std::string_view address) {
  auto matches = [&](const std::vector<std::string>& patterns) {
    for (const std::string& pattern : patterns)
      if (permissions::address_matches(pattern, address)) return true;
    return false;
  };
  return matches(scope.allow) && !matches(scope.deny);
}

CommandResult opener_open_url(CommandContext& context, const json::Value& args) {
  auto url = string_argument(args, "url", "open_url");
  if (!url) return std::unexpected(url.error());
  // Judge the address in its parsed form, as the system handler will read it.
  auto parsed = parse_url(*url);
  if (!parsed) return platform::failure("Not allowed to open url " + *url + ": " + parsed.error());
  const std::string address = parsed->serialize();
  if (!address_in_scope(context.scope, address))
    return platform::failure("Not allowed to open url " + *url + ": the address is outside the opener's granted scope");
  if (auto opened = context.app.open_with_default(address); !opened) return std::unexpected(opened.error());
  return json::Value{nullptr};
}

}  // namespace pelikent::plugins
