// What the App of every backend hands on the same way: its windows' page
// loads and events, and the bridge's questions about a call, routed to the
// program's hooks (platform::Application) until the program is ending.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace pelikent::shared {

// The bridge's questions about a call, as both backends' bridges ask them.
class CallRouting {
 public:
  virtual ~CallRouting() = default;
  // Application::admit_call: judged before a byte of the record is read.
  virtual platform::Result<platform::Admission> admit(const platform::Caller& caller, std::string_view command) = 0;
  // Application::on_command, with the record as its own to use up (the
  // bridge does not read it after the call). Nothing: no command of that name.
  virtual std::optional<platform::Reply> call(const platform::Caller& caller, std::string_view command,
                                              std::string& args_json) = 0;
  // Application::on_oversized_call: the record is larger than admitted.
  virtual platform::Reply oversized(const platform::Caller& caller, std::string_view command,
                                    std::size_t largest_record) = 0;
  // Application::open_parted_call: the consumer of a call in parts, or
  // nothing to have its record gathered whole.
  virtual std::unique_ptr<platform::RecordConsumer> open_parted(const platform::Caller&, std::string_view) {
    return nullptr;
  }
};

class AppRouter final : public CallRouting {
 public:
  // `app` and `application` are the App's own, `ending` its flag of a
  // program that is ending (exit() or a fatal error): no more hooks then.
  AppRouter(platform::App& app, const platform::Application& application, const bool& ending)
      : app_(app), application_(application), ending_(ending) {}

  void page_load(const std::string& label, platform::LoadPhase phase, std::string_view url);
  void window_event(const std::string& label, platform::WindowEvent& event);
  // The window of `label` is gone: out of `registry` first, so the hook sees
  // it gone (and may reuse the label), deleted after the hook.
  template <class Registry>
  void window_destroyed(Registry& registry, const std::string& label) {
    auto gone = registry.take(label);
    platform::WindowEvent event{.kind = platform::WindowEventKind::destroyed};
    window_event(label, event);
  }

  platform::Result<platform::Admission> admit(const platform::Caller& caller, std::string_view command) override;
  std::optional<platform::Reply> call(const platform::Caller& caller, std::string_view command,
                                      std::string& args_json) override;
  platform::Reply oversized(const platform::Caller& caller, std::string_view command,
                            std::size_t largest_record) override;
  std::unique_ptr<platform::RecordConsumer> open_parted(const platform::Caller& caller,
                                                        std::string_view command) override;

 private:
  platform::App& app_;
  const platform::Application& application_;
  const bool& ending_;
};

}  // namespace pelikent::shared
