// StepScenario over a scenario of 100,000 variable, flag and jump commands
// (the last jumps back to the start), on the recording fake engine.
// ns_per_command is the time of one step; ratio_to_reference divides it by
// the time the same run takes to merely read each command's operands and
// follow its length or jump target (measured in the same run).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "FakeEngine.h"
#include "core/GameContext.h"
#include "scenario/Scenario.h"
#include "host/CommandTable.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScenarioTransform.h"
#include "core/Settings.h"

namespace {

constexpr int kCommands = 100000;

void Put32(std::vector<uint8_t>& out, int32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(uint32_t(value) >> (8 * i)));
}

std::vector<uint8_t> MakeScenario() {
  std::vector<uint8_t> out;
  for (int i = 0; i < kCommands; ++i) {
    switch (i % 3) {
      case 0:
        out.insert(out.end(), {4, 8, uint8_t(i), 0});
        Put32(out, i);
        break;
      case 1:
        out.insert(out.end(), {33, 4, uint8_t(i % 10), 0});
        break;
      default: {
        const int32_t next = i + 1 == kCommands ? 0 : int32_t(out.size() + 8);
        out.insert(out.end(), {13, 8, 0, 0});
        Put32(out, next);
        break;
      }
    }
  }
  // The last command jumps back to the start.
  out.insert(out.end(), {13, 8, 0, 0});
  Put32(out, 0);
  return out;
}

// Reads each command as the interpreter sees it, without running it.
size_t Walk(const uint8_t* base, size_t at, int count) {
  for (int i = 0; i < count; ++i) {
    const uint8_t* c = base + at;
    int32_t d1;
    std::memcpy(&d1, c + 4, 4);
    at = c[0] == 13 ? size_t(d1) : at + c[1];
    benchmark::DoNotOptimize(d1);
  }
  return at;
}

void BM_StepScenario(benchmark::State& state) {
  fakeengine::Reset();
  ResetConfig();
  std::vector<uint8_t> plain = MakeScenario();
  std::vector<uint8_t> stored = plain;
  EncodeScenarioBytes(stored.data(), stored.size());
  fakeengine::PutFile(u"script/bench.s", stored);
  auto game = std::make_unique<GameContext>();
  ConstructGameContext(game.get());
  ScenarioContext* scenario = CreateScenarioContext();
  LoadScenario(game.get(), scenario, "bench.s");
  game->mode = kModeScenario;

  int64_t steps = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) StepScenario(game.get(), scenario);
    steps += 1000;
  }
  if (game->mode != kModeScenario) state.SkipWithError("the scenario ended");

  size_t at = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int64_t done = 0; done < steps; done += 1000) at = Walk(plain.data(), at, 1000);
  const double referenceNs =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / double(steps);
  benchmark::DoNotOptimize(at);

  state.counters["ns_per_command"] =
      benchmark::Counter(double(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["reference_ns_per_command"] = referenceNs;
  DestroyScenarioContext(scenario);
}
BENCHMARK(BM_StepScenario);

}  // namespace

BENCHMARK_MAIN();
