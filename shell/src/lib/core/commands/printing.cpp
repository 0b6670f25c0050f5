#include "core/commands/printing.hpp"

#include <thread>

#include "core/app_lifetime.hpp"
#include "codecs/json_arguments.hpp"
#include "codecs/json_string_literal.hpp"
#include "core/commands/command_table.hpp"
#include "core/commands/replies.hpp"
#include "core/detached_thread.hpp"
#include "core/fatal.hpp"
#include "core/navigation_policy.hpp"
#include "core/user_texts.hpp"
#include "core/window_labels.hpp"

namespace pelikent::commands {
namespace {

constexpr std::string_view print_window_title = user_texts::print_window_title;
constexpr std::string_view print_page_asset = "print.html";
constexpr platform::LogicalSize print_window_size{820, 900};
constexpr std::string_view no_main_window = "ana pencere yok";

}  // namespace

std::atomic<std::uint32_t> print_window_counter{0};

std::string print_page_global_script(std::string_view html) {
  return "window.__PRINT_HTML__ = " + codecs::json_string_literal(html) + ";";
}

platform::Result<> print_html(platform::App& app, std::string_view html) {
  const std::uint32_t n = print_window_counter.fetch_add(1);
  platform::WindowDefinition definition;
  definition.label = std::string(print_window_prefix) + std::to_string(n);
  definition.url = std::string(print_page_asset);
  definition.title = std::string(print_window_title);
  definition.inner_size = print_window_size;
  definition.centered = true;
  definition.page_scripts = {print_page_global_script(html)};
  // The user closes a print window, never its document: a close before
  // the dialog would lose the print.
  definition.page_may_close = false;
  // Its pictures come from the panel, which may ask for credentials;
  // nothing else may.
  definition.credentials = make_credentials_hook();
  definition.page_load = [&app, label = definition.label](platform::LoadPhase phase, std::string_view) {
    print_when_loaded(app, label, phase);
  };
  return app.create_window(std::move(definition));
}

platform::Result<> print_page(platform::App& app) {
  auto window = app.find_window(main_window_label);
  if (!window) return platform::failure(std::string(no_main_window));
  return window->print();
}

PrintWorkerThreads real_print_worker_threads() {
  return PrintWorkerThreads{
      .sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); },
      .start_detached = start_detached_thread,
  };
}

void print_when_loaded(platform::App& app, std::string label, platform::LoadPhase phase,
                       const PrintWorkerThreads& threads) {
  if (phase != platform::LoadPhase::finished) return;
  auto started =
      threads.start_detached([lifetime = AppLifetime::of(app), label = std::move(label), sleep = threads.sleep] {
        sleep(print_delay);
        // Not after the program's end: the App may be gone.
        lifetime->use([&](platform::App& a) { (void)a.print(label); });
      });
  if (!started) stop_with_message(std::string(user_texts::print_job_not_started) + started.error());
}

platform::Reply run_print_html(platform::App& app, std::string& args_json) {
  const auto record = codecs::ArgumentRecord::read(args_json);
  const auto html = codecs::string_argument(record, "print_html", "html");
  if (!html) return failed(html.error());
  return null_or_failure(print_html(app, html->view()));
}

// Takes no arguments: whatever record comes along is not even read.
platform::Reply run_print_page(platform::App& app, std::string&) { return null_or_failure(print_page(app)); }

}  // namespace pelikent::commands
