#pragma once
// The reference of the direct3d benchmarks: memcpy of a frame's pixels (4
// bytes each), timed in the same run as the frame it is compared with.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace scene {

// Seconds per copy of `pixels` 32-bit pixels, the best of a few rounds.
inline double MemcpySeconds(size_t pixels) {
  std::vector<uint32_t> from(pixels, 0x12345678u), to(pixels, 0);
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    const int copies = 20;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < copies; ++i) {
      std::memcpy(to.data(), from.data(), pixels * 4);
      benchmark::ClobberMemory();
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / copies;
    best = std::min(best, s);
  }
  benchmark::DoNotOptimize(to.data());
  return best;
}

// Seconds per frame of `frame` drawn on one thread (`setThreads(1)`, then
// back to the default, `setThreads(0)`): the mean of the frames of a quarter
// of a second (at least three), after one not counted.
template <typename Frame, typename SetThreads>
double OneThreadSeconds(Frame& frame, SetThreads& setThreads) {
  setThreads(1);
  frame();
  int frames = 0;
  double seconds = 0;
  while (frames < 3 || seconds < 0.25) {
    const auto t0 = std::chrono::steady_clock::now();
    frame();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++frames;
  }
  setThreads(0);
  return seconds / frames;
}

// Runs `frame` for the benchmark's iterations and sets the counters: fps,
// the frame time over the time memcpy takes for the frame's pixels, and
// the frame time over the time the same frame takes drawn on one thread
// (below 1: the draw threads make it faster), measured first with
// `setThreads` (which sets the rasteriser's draw threads).
template <typename Frame, typename SetThreads>
void RunFrames(benchmark::State& state, size_t pixels, Frame&& frame, SetThreads&& setThreads) {
  const double reference = MemcpySeconds(pixels);
  const double oneThread = OneThreadSeconds(frame, setThreads);
  frame();
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    frame();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  const double perFrame = seconds / double(state.iterations());
  state.counters["fps"] = 1.0 / perFrame;
  state.counters["ratio_vs_memcpy"] = perFrame / reference;
  state.counters["ratio_vs_one_thread"] = perFrame / oneThread;
}

}  // namespace scene
