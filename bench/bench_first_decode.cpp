// The first large decode of a process, side by side with memcpy: each
// sample is a fresh process (this program runs itself again), so no pages
// are left from an earlier round. In each, the Base64 text is written first
// (as the bridge writes the record before the command runs), then one
// operation over it is timed:
//   in_place       the strict decoder over the text itself (the road of
//                  save_download and open_document)
//   out_of_place   the same rules into a fresh buffer
//   memcpy_fresh   the text copied into a fresh buffer (its pages fault in
//                  as the copy writes them)
//   memcpy_warm    the text copied into a buffer whose pages were written
//                  before (the copy alone)
// The modes take turns, sample by sample, so the machine's load falls on
// all of them alike. Prints the median time of each, its speed in MB/s of
// text, and its speed against each memcpy.
//
//   ./bench/bench_first_decode [--mb 100] [--samples 15]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/base64_alphabet.hpp"
#include "codecs/base64_payload.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view modes[] = {"in_place", "out_of_place", "memcpy_fresh", "memcpy_warm"};

// A text of `size` symbols (a multiple of four) over random bits.
std::string make_text(std::size_t size) {
  std::string text(size, 'A');
  std::mt19937_64 random(42);
  for (std::size_t i = 0; i < size; i += 8) {
    std::uint64_t bits = random();
    for (std::size_t k = i; k < i + 8 && k < size; ++k, bits >>= 6)
      text[k] = pelikent::codecs::base64::alphabet[bits & 63];
  }
  return text;
}

// One sample in this process: the time of the operation, in seconds.
double sample(std::string_view mode, std::size_t size) {
  std::string text = make_text(size);
  double seconds = 0;
  const auto timed = [&](auto&& run) {
    const auto start = Clock::now();
    run();
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
  };
  if (mode == "in_place") {
    pelikent::platform::Result<std::size_t> decoded;
    timed([&] { decoded = pelikent::codecs::decode_base64_payload_in_place({text.data(), text.size()}); });
    if (!decoded) std::exit(3);
  } else if (mode == "out_of_place") {
    std::uint8_t* out = nullptr;
    pelikent::platform::Result<std::size_t> decoded;
    timed([&] {
      out = static_cast<std::uint8_t*>(std::malloc(pelikent::codecs::decoded_size_bound(size)));
      decoded = pelikent::codecs::decode_base64_payload_into(text, out);
    });
    if (!decoded || out == nullptr) std::exit(3);
    std::free(out);
  } else {
    char* out = static_cast<char*>(std::malloc(size));
    if (out == nullptr) std::exit(3);
    if (mode == "memcpy_warm") std::memset(out, 1, size);
    timed([&] { std::memcpy(out, text.data(), size); });
    // Keep the copy from being dropped as unused.
    if (out[size / 2] == '\0') std::exit(3);
    std::free(out);
  }
  return seconds;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t mb = 100;
  int samples = 15;
  std::string child_mode;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    if (flag == "--mb")
      mb = std::strtoul(argv[i + 1], nullptr, 10);
    else if (flag == "--samples")
      samples = std::atoi(argv[i + 1]);
    else if (flag == "--child")
      child_mode = argv[i + 1];
  }
  const std::size_t size = mb << 20;
  if (!child_mode.empty()) {
    std::printf("%.9f\n", sample(child_mode, size));
    return 0;
  }

  std::map<std::string_view, std::vector<double>> times;
  for (int s = 0; s < samples; ++s) {
    for (const std::string_view mode : modes) {
      int out[2];
      if (pipe(out) != 0) return 1;
      const pid_t child = fork();
      if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        const std::string size_text = std::to_string(mb);
        const std::string mode_text(mode);
        execl("/proc/self/exe", argv[0], "--mb", size_text.c_str(), "--child", mode_text.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
      }
      close(out[1]);
      char buffer[64] = {};
      const ssize_t n = read(out[0], buffer, sizeof buffer - 1);
      close(out[0]);
      int status = 0;
      waitpid(child, &status, 0);
      if (n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "sample of %.*s failed\n", static_cast<int>(mode.size()), mode.data());
        return 1;
      }
      times[mode].push_back(std::strtod(buffer, nullptr));
    }
  }
  const double fresh = median(times["memcpy_fresh"]);
  const double warm = median(times["memcpy_warm"]);
  std::printf("first operation of a process over %zu MB of Base64 text, medians of %d fresh processes each\n", mb,
              samples);
  std::printf("%-14s %10s %10s %14s %13s\n", "mode", "ms", "MiB/s", "vs memcpy_fresh", "vs memcpy_warm");
  for (const std::string_view mode : modes) {
    const double t = median(times[mode]);
    std::printf("%-14.*s %10.2f %10.0f %14.0f%% %13.0f%%\n", static_cast<int>(mode.size()), mode.data(), t * 1e3,
                static_cast<double>(mb) / t, fresh / t * 100, warm / t * 100);
  }
  return 0;
}
