// FullScene: frames a second of the heaviest scene ("bench.s": the panned
// picture over the background, ten sprites of which five move, the time
// panel, the window, a quake and a flash) played by the real engine, its
// plug-ins and Script.dll, headless, on one core, without frame pacing.
// The reference, measured in the same run, is the same engine and module
// with an empty scenario (the scene draws nothing, and the scenario idles in
// a jump to itself rather than ending at the title): `ratio_to_empty_scene`
// is the full scene's frame time over the empty one's. Unpaced, many frames
// fall within one millisecond of the game's clock and repeat the one before,
// which the device does not draw again: `drawn_share` is the share of the
// measured frames it drew, whole or in part.
//
// IdleScene: what a still scene costs while the game waits for a click: the
// sample story at its first message (typed out, the click-wait mark
// blinking), played by the real engine, its plug-ins and Script.dll at the
// engine's own 30 frames a second on the real clock, the window thread
// waiting for messages as the executable's does. `cpu_share` is the
// process's CPU seconds per second of real time over ten seconds; the
// argument is the window mode (0 in a window, 1 full screen on the headless
// desktop of 1920x1080). Headless, the present's copy of each frame is the
// backend's share of the cost.
//
// SceneChangeWithSettingsWrite: scene changes back to back, each after a
// command that writes the settings file (opcode 87), against the same
// scenario with a command of the same length that writes nothing in its
// place, unpaced on one core as FullScene; `ratio_vs_scene_change` is the
// frame time of the first over the second's, the median over pairs of runs
// made one after the other (which of the two goes first alternates), so a
// burst of load from the rest of the machine during one run moves one pair,
// not the figure. The scene change's frame time is dominated by the memory
// its textures take and give back: the two scenarios are the same bytes but
// for the command's number, so that both runs use the heap alike.
//
// Each scenario is played from a game folder the build prepares beside this
// program (SCENE_BENCH_FULL, SCENE_BENCH_EMPTY, SCENE_BENCH_STORY,
// SCENE_BENCH_WRITE, SCENE_BENCH_NO_WRITE): the sample game's pictures and
// plug-ins, with the scenario as its "start.s" (the story folder has the
// sample's own scenarios). The engine runs once per process, so each
// measurement is this program started again with "--play <folder>", which
// prints the seconds a frame takes, or "--idle <folder> <window mode>",
// which prints the CPU share.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>
#include <winport/test_core.h>
#include <winport/test_d3d9.h>

#include <testsupport/ChildProcess.h>

#include "Velmoria.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWarmUpFrames = 300;   // the scene is built and its effects run
constexpr int kMeasuredFrames = 600;
constexpr auto kHangBound = std::chrono::seconds(120);
// The story's first message is typed out and waiting well before this.
constexpr auto kIdleSettle = std::chrono::seconds(8);
constexpr auto kIdleMeasured = std::chrono::seconds(10);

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
    WinportTestD3d9FrameStats before{}, after{};
    WinportTestD3d9GetFrameStats(nullptr, &before);
    const auto start = Clock::now();
    if (WaitFrames(kMeasuredFrames)) {
      seconds = std::chrono::duration<double>(Clock::now() - start).count() / kMeasuredFrames;
      WinportTestD3d9GetFrameStats(nullptr, &after);
      const double drawn = double(after.whole - before.whole + after.partial - before.partial);
      const double all = drawn + double(after.unchanged - before.unchanged);
      std::printf("drawn_share %.6f\n", all > 0 ? drawn / all : 0.0);
    }
  }
  TerminateScripter();
  TerminateDesplay();
  TerminateStream();
  return seconds;
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The window thread as the executable runs it, for `span` of real time:
// blocked in GetMessageW but for the messages that come (WM_USER among
// them). A helper thread's message ends the wait.
void RunWindowThread(HWND window, std::chrono::steady_clock::duration span) {
  std::thread waker([window, span] {
    std::this_thread::sleep_for(span);
    PostMessageW(window, WM_APP, 0, 0);
  });
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_APP) break;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  waker.join();
}

// Plays the sample story, through the start-up screens and the title, up to
// its first message and gives the process's CPU seconds per second while it
// waits there, or a negative value.
double IdleCpuShare(const char* folder, int windowMode) {
  const std::string narrow(folder);
  const std::u16string wide(narrow.begin(), narrow.end());  // an ASCII path of the build
  if (!SetCurrentDirectoryW(wide.c_str())) return -1;
  HWND window = MakeWindow();
  ShowWindow(window, SW_SHOW);  // shown, as the game's (with a display, a real window)
  SetScripterModule(u"Script.dll");
  SetSoundModule(u"NoSound.dll");
  InitializeStream();
  InitializeDesplay(window, kBufferingDirect3D);
  SetWindowMode(windowMode);
  InitializeScripter(0);
  if (!PassTheTitle()) return -1;
  RunWindowThread(window, kIdleSettle);
  const uint64_t presents = WinportTestPresentCount();
  const double cpu = ProcessCpuSeconds();
  const auto start = Clock::now();
  RunWindowThread(window, kIdleMeasured);
  const double share = (ProcessCpuSeconds() - cpu) / std::chrono::duration<double>(Clock::now() - start).count();
  const bool presenting = WinportTestPresentCount() > presents + 100;  // about 300 at 30 a second
  TerminateScripter();
  TerminateDesplay();
  TerminateStream();
  return presenting ? share : -1;
}

// This program again, with `args`; the values of the lines that start with
// `keys`, which it prints in that order, each negative when missing.
std::vector<double> RunChildValues(std::vector<std::string> args, const std::vector<std::string>& keys) {
  testsupport::ChildOptions options;
  options.args = std::move(args);
  options.env = {{"WINPORT_BACKEND", "headless"}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
  testsupport::ChildProcess child("/proc/self/exe", options);
  std::vector<double> values(keys.size(), -1.0);
  for (size_t next = 0; next < keys.size();) {
    const std::optional<std::string> line = child.ReadLine(120000);  // only a hang reaches it
    if (!line) break;
    for (size_t k = next; k < keys.size(); ++k) {
      if (line->rfind(keys[k] + " ", 0) == 0) {
        values[k] = std::atof(line->c_str() + keys[k].size() + 1);
        next = k + 1;
        break;
      }
    }
  }
  return values;
}

// This program again, with `args`; the value of the line that starts with
// `key`, or a negative value.
double RunChild(std::vector<std::string> args, const std::string& key) {
  testsupport::ChildOptions options;
  options.args = std::move(args);
  options.env = {{"WINPORT_BACKEND", "headless"}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
  testsupport::ChildProcess child("/proc/self/exe", options);
  for (;;) {
    const std::optional<std::string> line = child.ReadLine(120000);  // only a hang reaches it
    if (!line) return -1;
    if (line->rfind(key + " ", 0) == 0) return std::atof(line->c_str() + key.size() + 1);
  }
}

// This program again, playing one folder; the seconds a frame took, or a
// negative value.
double PlayInChild(const char* folder, double* drawnShare = nullptr) {
  if (drawnShare == nullptr) return RunChild({"--play", folder}, "seconds_per_frame");
  const std::vector<double> values = RunChildValues({"--play", folder}, {"drawn_share", "seconds_per_frame"});
  *drawnShare = values[0];
  return values[1];
}

void FullScene(benchmark::State& state) {
  double full = 0, empty = 0, drawn = 0;
  for (auto _ : state) {
    const double reference = PlayInChild(SCENE_BENCH_EMPTY);
    double drawnShare = 0;
    const double frame = PlayInChild(SCENE_BENCH_FULL, &drawnShare);
    if (reference <= 0 || frame <= 0) {
      state.SkipWithError("the engine stopped presenting frames");
      return;
    }
    empty += reference;
    full += frame;
    drawn += drawnShare;
    state.SetIterationTime(frame);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["fps"] = n / full;
  state.counters["empty_scene_fps"] = n / empty;
  state.counters["ratio_to_empty_scene"] = full / empty;
  state.counters["drawn_share"] = drawn / n;
}
BENCHMARK(FullScene)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void IdleScene(benchmark::State& state) {
  double total = 0;
  for (auto _ : state) {
    const double share =
        RunChild({"--idle", SCENE_BENCH_STORY, std::to_string(state.range(0))}, "cpu_share");
    if (share < 0) {
      state.SkipWithError("the engine stopped presenting frames");
      return;
    }
    total += share;
    state.SetIterationTime(share);
  }
  state.counters["cpu_share"] = total / static_cast<double>(state.iterations());
}
BENCHMARK(IdleScene)->ArgName("full_screen")->Arg(kWindowed)->Arg(kFullScreen)->Iterations(1)->UseManualTime();

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void SceneChangeWithSettingsWrite(benchmark::State& state) {
  std::vector<double> writing, plain, ratios;
  for (auto _ : state) {
    const bool writeFirst = ratios.size() % 2 == 1;
    const double first = PlayInChild(writeFirst ? SCENE_BENCH_WRITE : SCENE_BENCH_NO_WRITE);
    const double second = PlayInChild(writeFirst ? SCENE_BENCH_NO_WRITE : SCENE_BENCH_WRITE);
    const double frame = writeFirst ? first : second;
    const double reference = writeFirst ? second : first;
    if (reference <= 0 || frame <= 0) {
      state.SkipWithError("the engine stopped presenting frames");
      return;
    }
    plain.push_back(reference);
    writing.push_back(frame);
    ratios.push_back(frame / reference);
    state.SetIterationTime(frame);
  }
  state.counters["scene_change_ms"] = Median(plain) * 1000;
  state.counters["with_settings_write_ms"] = Median(writing) * 1000;
  state.counters["ratio_vs_scene_change"] = Median(ratios);
}
BENCHMARK(SceneChangeWithSettingsWrite)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--idle") == 0) {
    const double share = IdleCpuShare(argv[2], std::atoi(argv[3]));
    std::printf("cpu_share %.6f\n", share);
    std::fflush(stdout);
    return share >= 0 ? 0 : 1;
  }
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
