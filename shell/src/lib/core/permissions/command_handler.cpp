// The one command handler: the access check on the calling document, then
// the platform's own page commands, then the shell's own commands.
#include "codecs/json_string_literal.hpp"
#include "core/command_handler.hpp"

#include <memory>
#include <string>

#include "core/commands/command_table.hpp"
#include "core/commands/file_command_parts.hpp"
#include "core/commands/record_limits.hpp"
#include "core/permissions/access_check.hpp"
#include "codecs/json_value.hpp"
#include "core/plugins/event_hub.hpp"
#include "core/plugins/platform_command.hpp"

namespace pelikent {

namespace {

platform::Reply failure_reply(std::string_view text) {
  return platform::Reply{false, codecs::json_string_literal(text)};
}

}  // namespace

platform::CommandHandler make_command_handler() {
  // Listeners live as long as the handler; the bridge calls it on the UI
  // thread only, so they need no lock.
  auto events = std::make_shared<plugins::EventHub>();
  return [events](platform::App& app, const platform::Caller& caller, std::string_view command,
                  std::string& args_json) -> std::optional<platform::Reply> {
    // The caller is the document that actually calls (its engine-given
    // origin), not the window's top document: a frame of another origin
    // inside a panel page does not borrow the panel's grant.
    auto grant = permissions::check_access(permissions::builtin_permission_set(), command, caller);
    if (!grant) return failure_reply(grant.error());

    if (command.find('|') != std::string_view::npos) {
      plugins::CommandContext context{app, caller, grant->scope, *events};
      if (auto reply = plugins::run_platform_command(context, command, args_json)) return reply;
    } else if (auto reply = commands::dispatch_shell_command(app, command, args_json)) {
      return reply;
    }
    return failure_reply("unknown command " + std::string(command));
  };
}

platform::CallAdmitter make_call_admitter() {
  return [](const platform::Caller& caller, std::string_view command) -> platform::Result<platform::Admission> {
    auto grant = permissions::check_access(permissions::builtin_permission_set(), command, caller);
    if (!grant) return platform::failure(grant.error());
    return platform::Admission{.largest_record = commands::record_limit_of(command)};
  };
}

platform::OversizedCallHandler make_oversized_call_handler() {
  return [](platform::App& app, const platform::Caller&, std::string_view command, std::size_t largest_record) {
    return commands::oversized_call_reply(app, command, largest_record);
  };
}

namespace {

// A call the access check refuses now (it was admitted at its first part,
// so only a changed permission set could): the parts are let go, the
// refusal answers at the end.
class RefusedParts final : public platform::RecordConsumer {
 public:
  explicit RefusedParts(std::string why) : why_(std::move(why)) {}
  void consume(std::string& text) override { text.clear(); }
  platform::Reply finish(std::string& text) override {
    text.clear();
    return failure_reply(why_);
  }

 private:
  std::string why_;
};

}  // namespace

platform::PartedCallHandler make_parted_call_handler() {
  return [](platform::App& app, const platform::Caller& caller,
            std::string_view command) -> std::unique_ptr<platform::RecordConsumer> {
    auto grant = permissions::check_access(permissions::builtin_permission_set(), command, caller);
    if (!grant) return std::make_unique<RefusedParts>(grant.error());
    return commands::open_file_command_parts(app, command);
  };
}

}  // namespace pelikent
