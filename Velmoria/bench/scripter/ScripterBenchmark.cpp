// The frame loop's own cost per frame with an empty script module, against
// an empty loop calling the same UpdateFrame; and the executable's start-up
// time to the first frame, against starting /bin/true.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <testsupport/ChildProcess.h>
#include <testsupport/ClientWindow.h>
#include <testsupport/TempFolder.h>
#include <winport_test.h>

#include "TestFrameBuffer.h"
#include "Velmoria.h"
#include "velmoria/Services.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The engine has no frame-buffer back end of its own yet: the loop runs on
// the test frame buffer (a built-in screen layer) in an 800x600 window.
HWND MakeBenchWindow() {
  testsupport::RegisterWindowClass(u"ScripterBenchmark");
  return testsupport::CreateClientWindow(u"ScripterBenchmark", u"bench", WS_CAPTION, 0, 0, 800, 600);
}

void FrameLoopPerFrame(benchmark::State& state) {
  const long frames = state.range(0);
  WinportTestReset();
  WinportTestSetCapture(false);
  // The empty script module is in plugin/ beside this program.
  std::error_code ignored;
  fs::current_path(fs::read_symlink("/proc/self/exe").parent_path(), ignored);
  SetScripterModule(u"BenchEmptyScript.dll");
  SetSoundModule(u"NoSound.dll");
  SetFrameBufferFactory(&MakeBuiltInScreenFrameBuffer);
  InitializeDesplay(MakeBenchWindow(), kBufferingGDI);

  HMODULE module = LoadLibraryW(u"./plugin/BenchEmptyScript.dll");
  if (module == nullptr) {
    state.SkipWithError("plugin/BenchEmptyScript.dll not found beside the benchmark");
    return;
  }
  auto setFrames = EntryPointCast<void (*)(long)>(GetProcAddress(module, "BenchSetFrames"));
  auto updateFrame = EntryPointCast<int (*)()>(GetProcAddress(module, "UpdateFrame"));
  auto waitEnded = EntryPointCast<int (*)()>(GetProcAddress(module, "BenchWaitEnded"));

  double loopSeconds = 0, referenceSeconds = 0;
  for (auto _ : state) {
    // Reference: an empty loop calling UpdateFrame directly.
    setFrames(frames + 1);
    auto start = Clock::now();
    for (long i = 0; i < frames; ++i) benchmark::DoNotOptimize(updateFrame());
    referenceSeconds += Seconds(Clock::now() - start);

    // A rate so high that the frame period is 0 ms: the pacer never sleeps,
    // and what is measured is the loop's own work.
    setFrames(frames);
    SetMaxFPS(100000000u);
    start = Clock::now();
    InitializeScripter(0);
    waitEnded();
    TerminateScripter();
    const double elapsed = Seconds(Clock::now() - start);
    loopSeconds += elapsed;
    state.SetIterationTime(elapsed / static_cast<double>(frames));
  }
  const double n = static_cast<double>(state.iterations() * frames);
  state.counters["loop_ns_per_frame"] = loopSeconds / n * 1e9;
  state.counters["empty_loop_ns_per_frame"] = referenceSeconds / n * 1e9;
  state.counters["ratio_vs_empty_loop"] = loopSeconds / referenceSeconds;
  SetMaxFPS(30);
  TerminateDesplay();
  SetFrameBufferFactory(nullptr);
  FreeLibrary(module);
}
BENCHMARK(FrameLoopPerFrame)->Arg(2000)->Iterations(5)->UseManualTime()->Unit(benchmark::kNanosecond);

// Runs `exe` in `dir` with the headless backend; returns the wall time.
double Spawn(const std::string& dir, const std::string& exe) {
  testsupport::ChildOptions options;
  options.env = {{"WINPORT_BACKEND", "headless"},
                 {"XDG_RUNTIME_DIR", dir + "/run"},
                 {"DAWNLACE_BENCH_EXIT_AT_FIRST_FRAME", "1"}};
  options.workingFolder = dir;
  options.outputFile = "/dev/null";
  const auto start = Clock::now();
  testsupport::ChildProcess child(exe, options);
  child.Wait();
  return Seconds(Clock::now() - start);
}

void StartUpToFirstFrame(benchmark::State& state) {
  std::unique_ptr<testsupport::TempFolder> folder;
  try {
    folder = std::make_unique<testsupport::TempFolder>("dawnlace-bench");
  } catch (const std::runtime_error&) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const fs::path dir = folder->path();
  folder->MakeFolder("plugin");
  folder->MakeFolder("run");
  fs::copy_file(DAWNLACE_EXE, dir / "Dawnlace");
  fs::copy_file(DAWNLACE_PLATFORM, dir / "plugin" / fs::path(DAWNLACE_PLATFORM).filename());
  fs::copy_file(DAWNLACE_ENGINE, dir / "plugin" / "Velmoria.dll");
  fs::copy_file(BENCH_EMPTY_SCRIPT, dir / "plugin" / "Script.dll");

  double startUp = 0, reference = 0;
  for (auto _ : state) {
    reference += Spawn(dir.string(), "/bin/true");
    const double elapsed = Spawn(dir.string(), (dir / "Dawnlace").string());
    startUp += elapsed;
    state.SetIterationTime(elapsed);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["startup_ms"] = startUp / n * 1e3;
  state.counters["bin_true_ms"] = reference / n * 1e3;
  state.counters["ratio_vs_bin_true"] = startUp / reference;
}
BENCHMARK(StartUpToFirstFrame)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
