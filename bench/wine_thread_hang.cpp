// Rounds of "a thread wakes the waiting main thread and ends", for Windows
// (bench/wine-thread-hang.sh runs it under Wine). Prints the rounds done
// every thousand, so a run that hangs shows how far it got.
//   wine_thread_hang.exe <rounds> promise|event|joined
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const long rounds = std::atol(argv[1]);
  const char* kind = argv[2];
  for (long i = 1; i <= rounds; ++i) {
    if (std::strcmp(kind, "promise") == 0) {
      // The detached worker owns the promise: nothing is freed under it.
      auto done = std::make_shared<std::promise<void>>();
      auto finished = done->get_future();
      std::thread([done] { done->set_value(); }).detach();
      finished.wait();
    } else if (std::strcmp(kind, "event") == 0) {
      // Win32 alone: no C++ runtime threads, the thread's handle let go.
      HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      HANDLE thread = CreateThread(
          nullptr, 0, [](void* e) -> DWORD { return SetEvent(static_cast<HANDLE>(e)) ? 0 : 1; }, event, 0, nullptr);
      CloseHandle(thread);
      WaitForSingleObject(event, INFINITE);
      CloseHandle(event);
    } else if (std::strcmp(kind, "joined") == 0) {
      auto done = std::make_shared<std::promise<void>>();
      auto finished = done->get_future();
      std::thread worker([done] { done->set_value(); });
      finished.wait();
      worker.join();
    } else {
      return 2;
    }
    if (i % 1000 == 0) {
      std::printf("%ld\n", i);
      std::fflush(stdout);
    }
  }
  return 0;
}
