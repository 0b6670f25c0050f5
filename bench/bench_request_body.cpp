// Reading a bridge request body whole, as the engine hands it over (a stream
// that cannot tell its length), with and without the page's size bound.
//   ./bench/bench_request_body --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include <gio/gio.h>

#include "request_body.hpp"

namespace {

// A stream over a buffer that gives out 64 KiB per read and cannot seek,
// like the engine's form-data stream.
struct ChunkStream {
  GInputStream parent;
  const char* data;
  gsize size;
  gsize at;
};
struct ChunkStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(ChunkStream, chunk_stream, G_TYPE_INPUT_STREAM)

gssize chunk_stream_read(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError**) {
  auto* self = reinterpret_cast<ChunkStream*>(stream);
  const gsize n = std::min<gsize>({count, self->size - self->at, 64 * 1024});
  std::memcpy(buffer, self->data + self->at, n);
  self->at += n;
  return static_cast<gssize>(n);
}

void chunk_stream_class_init(ChunkStreamClass* klass) { G_INPUT_STREAM_CLASS(klass)->read_fn = chunk_stream_read; }
void chunk_stream_init(ChunkStream*) {}

GInputStream* chunk_stream_new(const std::string& text) {
  auto* stream = static_cast<ChunkStream*>(g_object_new(chunk_stream_get_type(), nullptr));
  stream->data = text.data();
  stream->size = text.size();
  stream->at = 0;
  return G_INPUT_STREAM(stream);
}

void read_body(benchmark::State& state, bool with_bound) {
  const std::string text(static_cast<std::size_t>(state.range(0)) << 20, 'A');
  for (auto _ : state) {
    GInputStream* stream = chunk_stream_new(text);
    // The page's bound: three bytes per UTF-16 unit, here all ASCII.
    auto body = pelikent::gtk::read_request_body(stream, with_bound ? text.size() * 3 : 0);
    benchmark::DoNotOptimize(body->data());
    state.counters["capacity_MB"] = static_cast<double>(body->capacity()) / (1 << 20);
    g_object_unref(stream);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

void BM_ReadBodyWithPageBound(benchmark::State& state) { read_body(state, true); }
void BM_ReadBodyGrowing(benchmark::State& state) { read_body(state, false); }

BENCHMARK(BM_ReadBodyWithPageBound)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBodyGrowing)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
