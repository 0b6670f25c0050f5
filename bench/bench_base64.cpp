// Decoding a page's Base64 payload, side by side with memcpy, OpenSSL's
// EVP_DecodeBlock and GLib's g_base64_decode on the same texts. Ours decodes
// in place, over a record that has just been written (BM_pelikent_in_place:
// the text is copied in, untimed, before each round, as the bridge writes
// the record before the command runs); BM_pelikent_into shows the same
// rules out of place, into output pages of each history. The others get
// their output buffer in each round, as a command call would. The first
// decode of a fresh process is measured by bench_first_decode.
//
// The other two are not strict decoders (they skip or tolerate what ours
// refuses), so they set the bar for speed only.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <openssl/evp.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "backends/fake/fake_app.hpp"
#include "codecs/base64_blocks.hpp"
#include "core/commands/command_table.hpp"
#include "codecs/base64_payload.hpp"
#include "codecs/json_arguments.hpp"

namespace {

using namespace pelikent::codecs;
using namespace pelikent::commands;

constexpr std::int64_t one_mb = 1 << 20;
constexpr std::int64_t hundred_mb = 100 * one_mb;

// A Base64 text of exactly `size` bytes (a multiple of four) over random
// bytes, so no decoder gets an easy pattern.
const std::string& text_of(std::int64_t size) {
  static std::string small, large;
  std::string& text = size == one_mb ? small : large;
  if (!text.empty()) return text;
  std::mt19937_64 random(42);
  std::string bytes(static_cast<std::size_t>(size / 4 * 3), '\0');
  for (auto& b : bytes) b = static_cast<char>(random());
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  text.assign(encoded);
  g_free(encoded);
  return text;
}

// In place over a record just written; the copy that stands for the
// bridge's writing is not timed.
void BM_pelikent_in_place(benchmark::State& state, base64::BlockDecoder bulk) {
  const std::string& text = text_of(state.range(0));
  std::string record = text;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(record.data(), text.data(), text.size());
    state.ResumeTiming();
    auto decoded = decode_base64_payload_in_place({record.data(), record.size()}, bulk);
    if (!decoded) state.SkipWithError(decoded.error().c_str());
    benchmark::DoNotOptimize(record.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The bar: the same bytes copied once. Into a fresh buffer each round (its
// pages are faulted in as the copy writes them, as a decoder's output is),
// and into a buffer made once (the copy alone).
void BM_memcpy_fresh(benchmark::State& state) {
  const std::string& text = text_of(state.range(0));
  for (auto _ : state) {
    std::string copy;
    copy.resize_and_overwrite(text.size(), [&](char* out, std::size_t size) {
      std::memcpy(out, text.data(), size);
      return size;
    });
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_memcpy_reused(benchmark::State& state) {
  const std::string& text = text_of(state.range(0));
  std::unique_ptr<char[]> out(new char[text.size()]);
  std::memset(out.get(), 0, text.size());
  for (auto _ : state) {
    std::memcpy(out.get(), text.data(), text.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The strict decoder into output pages of different histories: a buffer
// made once (no page faults: the decoding alone), a fresh mapping faulted
// page by page as the decoder writes, the same with the large-page hint, and
// a fresh mapping whose pages the kernel populates in one call up front.
enum class Output { reused, fresh_small_pages, fresh_large_pages, fresh_populated };

void BM_pelikent_into(benchmark::State& state, Output output) {
  const std::string& text = text_of(state.range(0));
  const std::size_t room = decoded_size_bound(text.size());
  void* reused = nullptr;
  if (output == Output::reused) {
    reused = mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  }
  for (auto _ : state) {
    void* out = reused;
    if (output != Output::reused) {
      const int populate = output == Output::fresh_populated ? MAP_POPULATE : 0;
      out = mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | populate, -1, 0);
      if (output == Output::fresh_large_pages) (void)madvise(out, room, MADV_HUGEPAGE);
    }
    auto decoded = decode_base64_payload_into(text, static_cast<std::uint8_t*>(out));
    if (!decoded) state.SkipWithError(decoded.error().c_str());
    benchmark::DoNotOptimize(out);
    if (output != Output::reused) munmap(out, room);
  }
  if (reused != nullptr) munmap(reused, room);
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_openssl_EVP_DecodeBlock(benchmark::State& state) {
  const std::string& text = text_of(state.range(0));
  for (auto _ : state) {
    std::unique_ptr<unsigned char[]> out(new unsigned char[text.size() / 4 * 3]);
    const int n =
        EVP_DecodeBlock(out.get(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) state.SkipWithError("EVP_DecodeBlock failed");
    benchmark::DoNotOptimize(out.get());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_glib_g_base64_decode(benchmark::State& state) {
  const std::string& text = text_of(state.range(0));
  for (auto _ : state) {
    gsize length = 0;
    guchar* out = g_base64_decode(text.c_str(), &length);
    benchmark::DoNotOptimize(out);
    g_free(out);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Each block decoder this processor has, into a buffer made once: the pure
// decoding speed without allocation.
void BM_block_decoder(benchmark::State& state, std::size_t index) {
  base64::NamedBlockDecoder decoders[4];
  if (index >= base64::available_block_decoders(decoders)) {
    state.SkipWithError("not available on this processor");
    return;
  }
  const std::string& text = text_of(state.range(0));
  std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[text.size() / 4 * 3]);
  for (auto _ : state) {
    const std::size_t done =
        decoders[index].decode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out.get());
    benchmark::DoNotOptimize(done);
  }
  state.SetLabel(decoders[index].name);
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Reading the `data` member out of a save_download record: a scan, no copy.
void BM_argument_record(benchmark::State& state) {
  std::string record = "{\"name\":\"belge.pdf\",\"data\":\"" + text_of(state.range(0)) + "\"}";
  for (auto _ : state) {
    auto read = ArgumentRecord::read(record);
    auto data = read->string_member("data");
    benchmark::DoNotOptimize(data->view().data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(record.size()));
}

// The whole save_download command as the bridge calls it: reading the
// record, decoding it in place, writing the file (into the temporary
// folder), replying. The record is written anew, untimed, before each round.
void BM_save_download_command(benchmark::State& state) {
  const std::string written = "{\"name\":\"belge.pdf\",\"data\":\"" + text_of(state.range(0)) + "\"}";
  std::string record = written;
  const auto folder = std::filesystem::temp_directory_path() / "pelikent-bench-downloads";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  pelikent::fake::FakeApp app;
  app.set_downloads_folder(folder);
  for (auto _ : state) {
    auto reply = pelikent::commands::dispatch_shell_command(app, "save_download", record);
    if (!reply || !reply->ok) state.SkipWithError("save_download failed");
    state.PauseTiming();
    std::filesystem::remove(folder / "belge.pdf");
    app.clear_requests();
    std::memcpy(record.data(), written.data(), written.size());
    state.ResumeTiming();
  }
  std::filesystem::remove_all(folder);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(record.size()));
}

BENCHMARK(BM_memcpy_reused)->Arg(one_mb)->Arg(hundred_mb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_memcpy_fresh)->Arg(one_mb)->Arg(hundred_mb)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_pelikent_in_place, fastest, base64::fastest_block_decoder())
    ->Arg(one_mb)
    ->Arg(hundred_mb)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_pelikent_into, reused, Output::reused)
    ->Arg(one_mb)
    ->Arg(hundred_mb)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_pelikent_into, fresh_small_pages, Output::fresh_small_pages)
    ->Arg(one_mb)
    ->Arg(hundred_mb)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_pelikent_into, fresh_large_pages, Output::fresh_large_pages)
    ->Arg(one_mb)
    ->Arg(hundred_mb)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_pelikent_into, fresh_populated, Output::fresh_populated)
    ->Arg(one_mb)
    ->Arg(hundred_mb)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_openssl_EVP_DecodeBlock)->Arg(one_mb)->Arg(hundred_mb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_glib_g_base64_decode)->Arg(one_mb)->Arg(hundred_mb)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_pelikent_in_place, scalar, base64::decode_groups_scalar)
    ->Arg(one_mb)
    ->Arg(hundred_mb)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_block_decoder, scalar, 0)->Arg(one_mb)->Arg(hundred_mb)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_block_decoder, ssse3, 1)->Arg(one_mb)->Arg(hundred_mb)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_block_decoder, avx2, 2)->Arg(one_mb)->Arg(hundred_mb)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_block_decoder, avx512vbmi, 3)->Arg(one_mb)->Arg(hundred_mb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_argument_record)->Arg(one_mb)->Arg(hundred_mb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_save_download_command)->Arg(one_mb)->Arg(hundred_mb)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
