// FullScene: frames a second of the heaviest scene ("bench.s": the panned
// picture over the background, ten sprites of which five move, the time
// panel, the window, a quake and a flash) played by the real engine, its
// plug-ins and Script.dll, headless, on one core, without frame pacing.
// The reference, measured in the same run, is the same engine and module
// with an empty scenario (the scene draws nothing, and the scenario idles in
// a jump to itself rather than ending at the title): `ratio_to_empty_scene`
// is the full scene's frame time over the empty one's.
//
// Each scenario is played from a game folder the build prepares beside this
// program (SCENE_BENCH_FULL, SCENE_BENCH_EMPTY): the sample game's pictures
// and plug-ins, with the scenario as its "start.s". The engine runs once per
// process, so each measurement is this program started again with
// "--play <folder>", which prints the seconds a frame takes.
#include <benchmark/benchmark.h>

#include <sched.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <windows.h>
#include <winport/test_core.h>

#include <testsupport/ChildProcess.h>

#include "Velmoria.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWarmUpFrames = 300;   // the scene is built and its effects run
constexpr int kMeasuredFrames = 600;
constexpr auto kHangBound = std::chrono::seconds(120);

LRESULT CALLBACK BenchWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER) {
    NotifyFrameBuffer();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeWindow() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = BenchWindowProc;
    wc.lpszClassName = u"SceneBenchmark";
    RegisterClassW(&wc);
    registered = true;
  }
  // A client area of the frame's size: input lands on frame coordinates.
  return CreateWindowExW(0, u"SceneBenchmark", u"scene benchmark", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr,
                         nullptr, nullptr);
}

void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Pumps the window's messages until `frames` more frames are presented;
// false when that does not happen within the hang bound.
bool WaitFrames(uint64_t frames) {
  const uint64_t target = WinportTestPresentCount() + frames;
  const auto deadline = Clock::now() + kHangBound;
  while (WinportTestPresentCount() < target) {
    if (Clock::now() > deadline) return false;
    Pump();
    Sleep(0);
  }
  return true;
}

// The game opens on the start-up screens and the title: Control, reported
// once a frame as the engine reports a held key, passes the logo, the
// caution notice and the transition into the title; the title's start
// button (its middle at (665, 294) of the frame, which is the window's
// client area) begins "start.s", and Control passes the button's press and
// the title's fade. False when the frames stop coming.
bool PassTheTitle() {
  constexpr int kLeft = 0x01, kControl = 0x08;
  constexpr int kStartX = 665, kStartY = 294;
  constexpr int kControlFrames = 60;  // each step of the start-up takes one
  MouseMove(kStartX, kStartY);
  for (int i = 0; i < kControlFrames; ++i) {
    MouseDown(kControl, kStartX, kStartY);
    if (!WaitFrames(1)) return false;
  }
  MouseDown(kLeft | kControl, kStartX, kStartY);
  if (!WaitFrames(2)) return false;
  for (int i = 0; i < kControlFrames; ++i) {
    MouseDown(kControl, kStartX, kStartY);
    if (!WaitFrames(1)) return false;
  }
  MouseUp(0, kStartX, kStartY);
  return true;
}

// Plays the game folder's start.s and gives the seconds a frame takes, or
// a negative value when the frames stop coming.
double SecondsPerFrame(const char* folder) {
  const std::string narrow(folder);
  const std::u16string wide(narrow.begin(), narrow.end());  // an ASCII path of the build
  if (!SetCurrentDirectoryW(wide.c_str())) return -1;
  HWND window = MakeWindow();
  SetScripterModule(u"Script.dll");
  SetSoundModule(u"NoSound.dll");
  InitializeStream();
  InitializeDesplay(window, kBufferingDirect3D);
  SetWindowMode(kWindowed);
  InitializeScripter(0);
  SetMaxFPS(100000000u);  // the pacer never sleeps
  double seconds = -1;
  if (PassTheTitle() && WaitFrames(kWarmUpFrames)) {
    const auto start = Clock::now();
    if (WaitFrames(kMeasuredFrames))
      seconds = std::chrono::duration<double>(Clock::now() - start).count() / kMeasuredFrames;
  }
  TerminateScripter();
  TerminateDesplay();
  TerminateStream();
  return seconds;
}

// This program again, playing one folder; the seconds a frame took, or a
// negative value.
double PlayInChild(const char* folder) {
  testsupport::ChildOptions options;
  options.args = {"--play", folder};
  options.env = {{"WINPORT_BACKEND", "headless"}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
  testsupport::ChildProcess child("/proc/self/exe", options);
  for (;;) {
    const std::optional<std::string> line = child.ReadLine(120000);  // only a hang reaches it
    if (!line) return -1;
    if (line->rfind("seconds_per_frame ", 0) == 0) return std::atof(line->c_str() + 18);
  }
}

void FullScene(benchmark::State& state) {
  double full = 0, empty = 0;
  for (auto _ : state) {
    const double reference = PlayInChild(SCENE_BENCH_EMPTY);
    const double frame = PlayInChild(SCENE_BENCH_FULL);
    if (reference <= 0 || frame <= 0) {
      state.SkipWithError("the engine stopped presenting frames");
      return;
    }
    empty += reference;
    full += frame;
    state.SetIterationTime(frame);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["fps"] = n / full;
  state.counters["empty_scene_fps"] = n / empty;
  state.counters["ratio_to_empty_scene"] = full / empty;
}
BENCHMARK(FullScene)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--play") == 0) {
    // One core for the whole program: the engine's threads share it.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    sched_setaffinity(0, sizeof one, &one);
    const double seconds = SecondsPerFrame(argv[2]);
    std::printf("seconds_per_frame %.9f\n", seconds);
    std::fflush(stdout);
    return seconds > 0 ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
