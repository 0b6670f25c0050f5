// The main window's navigation decision: parse the engine's address, then
// judge scheme and host. Run it beside a plain copy of the same address,
// the floor for anything that looks at every byte:
//   ./bench/bench_navigation
#include <benchmark/benchmark.h>

#include <string>

#include "backends/fake/fake_app.hpp"
#include "core/navigation_policy.hpp"

namespace {

using namespace pelikent;

constexpr Settings settings{
    .panel_host = "panel.ornek.com.tr",
    .product_domain = "ornek.com.tr",
    .storage_host = "depo.ornek.com.tr",
    .start_url = "",
};

const std::string panel_page = "https://panel.ornek.com.tr/panel/hastalar?sayfa=2#liste";

// A page the size of a generated document, the longest address a
// navigation may carry.
std::string data_page(std::size_t bytes) { return "data:text/html;charset=utf-8," + std::string(bytes, 'a'); }

void parse_panel_page(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(parse_url(panel_page));
}

void decide_panel_page(benchmark::State& state) {
  fake::FakeApp app;
  const auto hook = make_navigation_hook(app, settings);
  for (auto _ : state) benchmark::DoNotOptimize(hook(panel_page));
}

void decide_local_file(benchmark::State& state) {
  fake::FakeApp app;
  const auto hook = make_navigation_hook(app, settings);
  for (auto _ : state) benchmark::DoNotOptimize(hook("file:///home/kullanici/belge.pdf"));
}

void decide_data_page(benchmark::State& state) {
  fake::FakeApp app;
  const auto hook = make_navigation_hook(app, settings);
  const auto address = data_page(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(hook(address));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * address.size()));
}

void copy_data_page(benchmark::State& state) {
  const auto address = data_page(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::string copy(address);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * address.size()));
}

BENCHMARK(parse_panel_page);
BENCHMARK(decide_panel_page);
BENCHMARK(decide_local_file);
BENCHMARK(decide_data_page)->Arg(64 << 10)->Arg(4 << 20);
BENCHMARK(copy_data_page)->Arg(64 << 10)->Arg(4 << 20);

}  // namespace

BENCHMARK_MAIN();
