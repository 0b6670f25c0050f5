// The core events page script (window.__PELIKENT_EVENTS__) against the
// core's own event commands, through the real engine: one window listens,
// another emits.
#include <gtest/gtest.h>

#include "seam_run.hpp"
#include "core/plugins/event_hub.hpp"
#include "core/plugins/platform_command.hpp"
#include "page-scripts/page_scripts.hpp"

namespace pelikent::testing {
namespace {

const std::string listener_page = std::string("<!doctype html><meta charset=utf-8><script>") + page_helpers + R"js(
(async () => {
  const events = window.__PELIKENT_EVENTS__;
  await events.listen('selam', (event) => report(event));
  const stop = await events.listen('gecici', (event) => report({ unexpected: event }));
  await stop();
  await call('ready', {});
})();
</script>)js";

const std::string emitter_page =
    std::string("<!doctype html><meta charset=utf-8><script>") + page_helpers + "</script>";

TEST(CoreEvents, ListenedInOneWindowEmittedFromAnother) {
  SeamRun backend;
  backend.application.platform_page_scripts = {std::string(page_scripts::core_events())};
  backend.add_page("/listener.html", listener_page);
  backend.add_page("/emitter.html", emitter_page);
  backend.manifest.start_windows = {SeamRun::window("listener", "listener.html"),
                                    SeamRun::window("emitter", "emitter.html")};
  // The core's event commands, without an access check in front of them.
  plugins::EventHub hub;
  const permissions::ScopeValues no_scope;
  for (const char* command : {"core:event|listen", "core:event|unlisten", "core:event|emit", "core:event|emit_to"})
    backend.commands[command] = [&](platform::App& app, const RecordedCall& call) {
      plugins::CommandContext context{app, call.caller, no_scope, hub};
      return plugins::run_platform_command(context, call.command, call.args);
    };
  // Once the listener is set up and the emitter has loaded, the emitter
  // sends: to everyone, to itself only, to an event nobody listens to any
  // more, and to the listener by name.
  bool ready = false, emitter_loaded = false, sent = false;
  const auto send_when_both = [&](platform::App& app) {
    if (!ready || !emitter_loaded || sent) return;
    sent = true;
    (void)app.eval("emitter", R"js((async () => {
      const events = window.__PELIKENT_EVENTS__;
      await events.emit('selam', { metin: 'merhaba çığ' });
      await events.emitTo('emitter', 'selam', 'only to the emitter');
      await events.emit('gecici', 'nobody listens');
      await events.emitTo('listener', 'selam', 2);
    })())js");
  };
  backend.commands["ready"] = [&](platform::App& app, const RecordedCall&) {
    ready = true;
    send_when_both(app);
    return platform::Reply{true, "null"};
  };
  backend.on_page_load = [&](platform::App& app, const PageLoad& load) {
    if (load.label != "emitter" || load.phase != platform::LoadPhase::finished) return;
    emitter_loaded = true;
    send_when_both(app);
  };
  backend.reports_to_end = 2;

  const auto status = backend.run();
  ASSERT_TRUE(status.has_value()) << status.error();
  ASSERT_FALSE(backend.timed_out) << "reports: " << ::testing::PrintToString(backend.reports);
  EXPECT_EQ(backend.reports, (std::vector<std::string>{R"({"event":"selam","payload":{"metin":"merhaba çığ"}})",
                                                       R"({"event":"selam","payload":2})"}));
  std::vector<std::string> event_calls;
  for (const RecordedCall& call : backend.calls)
    if (call.command.starts_with("core:event|")) event_calls.push_back(call.caller.window_label + " " + call.command);
  EXPECT_EQ(event_calls, (std::vector<std::string>{"listener core:event|listen", "listener core:event|listen",
                                                   "listener core:event|unlisten", "emitter core:event|emit",
                                                   "emitter core:event|emit_to", "emitter core:event|emit",
                                                   "emitter core:event|emit_to"}));
}

}  // namespace
}  // namespace pelikent::testing
