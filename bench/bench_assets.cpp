// Asset lookups as the web views make them, and what the logo would cost if
// it were stored brotli-compressed instead of in an uncompressed meta-block.
//   ./bench/bench_assets
#include <benchmark/benchmark.h>
#include <brotli/decode.h>
#include <brotli/encode.h>

#include <cstdint>
#include <vector>

#include "core/assets.hpp"

namespace {

void lookup(benchmark::State& state, const char* path) {
  for (auto _ : state) {
    auto asset = pelikent::lookup_asset(path);
    benchmark::DoNotOptimize(asset);
  }
}

// The floor: copying the decompressed bytes.
void copy_logo(benchmark::State& state) {
  const auto logo = pelikent::lookup_asset("/logo.png").value().bytes;
  for (auto _ : state) {
    std::vector<std::uint8_t> copy(logo);
    benchmark::DoNotOptimize(copy.data());
  }
}

void decode_logo_compressed(benchmark::State& state) {
  const auto logo = pelikent::lookup_asset("/logo.png").value().bytes;
  std::vector<std::uint8_t> stream(BrotliEncoderMaxCompressedSize(logo.size()));
  std::size_t stream_size = stream.size();
  BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, logo.size(), logo.data(),
                        &stream_size, stream.data());
  state.counters["stored"] = static_cast<double>(stream_size);
  for (auto _ : state) {
    std::vector<std::uint8_t> out(logo.size());
    std::size_t out_size = out.size();
    BrotliDecoderDecompress(stream_size, stream.data(), &out_size, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}

void icon(benchmark::State& state) {
  for (auto _ : state) {
    auto image = pelikent::default_window_icon();
    benchmark::DoNotOptimize(image);
  }
}

}  // namespace

BENCHMARK_CAPTURE(lookup, logo, "/logo.png");
BENCHMARK(copy_logo);
BENCHMARK(decode_logo_compressed);
BENCHMARK_CAPTURE(lookup, splashscreen, "/splashscreen.html");
BENCHMARK_CAPTURE(lookup, splashscreen_by_fallback, "splashscreen");
BENCHMARK_CAPTURE(lookup, print, "/print.html");
BENCHMARK_CAPTURE(lookup, missing, "/missing.png");
BENCHMARK(icon);
BENCHMARK_MAIN();
