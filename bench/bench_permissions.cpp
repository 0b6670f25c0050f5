// The access check that every page call passes, and what resolving the
// permission data at start would cost next to the table the build writes.
//   ./bench/bench_permissions
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/permissions/access_check.hpp"
#include "core/permissions/catalogue.hpp"
#include "core/permissions/resolve.hpp"

namespace {

using namespace pelikent::permissions;

const std::string panel = std::string("https://") + PELIKENT_PANEL_HOST;

void check(benchmark::State& state, const char* command, pelikent::platform::Caller caller) {
  const PermissionSet& set = builtin_permission_set();
  for (auto _ : state) benchmark::DoNotOptimize(check_access(set, command, caller));
}

void BM_CheckPanelSaveDownload(benchmark::State& state) {
  check(state, "save_download", {"main", "main", panel, false});
}
void BM_CheckCrossOriginFrameRefused(benchmark::State& state) {
  check(state, "notification|notify", {"main", "main", "https://ads.example.net", false});
}
void BM_CheckSplashCoreQuery(benchmark::State& state) {
  check(state, "core:window|inner_size", {"splash", "splash", "pelikent://app", true});
}

std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Parsing the JSON and resolving it: the work the build takes off the start.
void BM_ResolveFromJson(benchmark::State& state) {
  const std::filesystem::path shell = std::filesystem::path(__FILE__).parent_path() / "../shell";
  std::vector<std::string> catalogue_texts, capability_texts;
  for (const auto& file : std::filesystem::directory_iterator(shell / "permissions"))
    if (file.path().extension() == ".json") catalogue_texts.push_back(read(file.path()));
  for (const char* name : {"main-capability.json", "splash-capability.json"}) {
    std::string text = read(shell / "capabilities" / name);
    for (std::size_t at; (at = text.find("@PELIKENT_PANEL_HOST@")) != std::string::npos;)
      text.replace(at, 21, PELIKENT_PANEL_HOST);
    capability_texts.push_back(text);
  }
  for (auto _ : state) {
    std::vector<Catalogue> catalogues;
    std::vector<Capability> capabilities;
    for (const auto& text : catalogue_texts) catalogues.push_back(*read_catalogue(text));
    for (const auto& text : capability_texts) capabilities.push_back(*read_capability(text));
    benchmark::DoNotOptimize(resolve(catalogues, capabilities));
  }
}

// About what the generated table costs once, at its first use.
void BM_CopyBuiltinTable(benchmark::State& state) {
  for (auto _ : state) {
    PermissionSet copy = builtin_permission_set();
    benchmark::DoNotOptimize(copy);
  }
}

}  // namespace

BENCHMARK(BM_CheckPanelSaveDownload);
BENCHMARK(BM_CheckCrossOriginFrameRefused);
BENCHMARK(BM_CheckSplashCoreQuery);
BENCHMARK(BM_ResolveFromJson);
BENCHMARK(BM_CopyBuiltinTable);
BENCHMARK_MAIN();
