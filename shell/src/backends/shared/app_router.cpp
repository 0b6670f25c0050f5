#include "backends/shared/app_router.hpp"

#include "codecs/json_string_literal.hpp"

namespace pelikent::shared {

void AppRouter::page_load(const std::string& label, platform::LoadPhase phase, std::string_view url) {
  if (!ending_ && application_.on_page_load) application_.on_page_load(app_, label, phase, url);
}

void AppRouter::window_event(const std::string& label, platform::WindowEvent& event) {
  if (!ending_ && application_.on_window_event) application_.on_window_event(app_, label, event);
}

platform::Result<platform::Admission> AppRouter::admit(const platform::Caller& caller, std::string_view command) {
  if (ending_) return platform::failure("the program is ending");
  if (!application_.admit_call) return platform::Admission{.largest_record = platform::unjudged_record_limit};
  return application_.admit_call(caller, command);
}

std::optional<platform::Reply> AppRouter::call(const platform::Caller& caller, std::string_view command,
                                               std::string& args_json) {
  if (ending_) return platform::Reply{.ok = false, .json = codecs::json_string_literal("the program is ending")};
  if (!application_.on_command) return std::nullopt;
  return application_.on_command(app_, caller, command, args_json);
}

platform::Reply AppRouter::oversized(const platform::Caller& caller, std::string_view command,
                                     std::size_t largest_record) {
  if (!ending_ && application_.on_oversized_call)
    return application_.on_oversized_call(app_, caller, command, largest_record);
  return platform::Reply{
      .ok = false,
      .json = codecs::json_string_literal("the argument record of " + std::string(command) + " is larger than " +
                                          std::to_string(largest_record) + " bytes")};
}

std::unique_ptr<platform::RecordConsumer> AppRouter::open_parted(const platform::Caller& caller,
                                                                 std::string_view command) {
  if (ending_ || !application_.open_parted_call) return nullptr;
  return application_.open_parted_call(app_, caller, command);
}

}  // namespace pelikent::shared
