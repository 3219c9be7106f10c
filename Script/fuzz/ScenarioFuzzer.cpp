// Loads and runs a scenario file through the interpreter on the recording
// fake engine. The input is one byte of options followed by the file as it
// is stored (before the load transform), served in memory as
// "script/start.s"; a chain to "start.s" loads it again.
//
// Options: bit 0 runs it as a scene replay, bit 1 turns voices off, bit 2
// mutes music and effects, bit 3 skips messages.
//
// The frames are capped. A command that enters another scene mode (message,
// wait, scene change ...) counts as finished at the next frame, as if that
// mode had run to its end, so the interpreter goes on; the title and the
// scene replay screen end the run. Each frame moves the virtual clock by a
// frame's time and steps the sound fades. A few sounds are there to be found.
//
// Checked on every input besides what AddressSanitizer sees: while the
// scenario goes on, the next command lies inside the loaded file (or on its
// closing zero byte); no more than one message box is shown; every stream is
// closed again; no layer or sound is used after it was destroyed, and no
// sound outlives the channels.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>


#include <windows.h>
#include <winport_test.h>

#include "FakeEngine.h"
#include "core/GameContext.h"
#include "host/Host.h"
#include "screens/ScreenModes.h"
#include "scenario/Scenario.h"
#include "host/CommandTable.h"
#include "scenario/ScenarioContext.h"
#include "ScratchFolder.h"
#include "core/Settings.h"
#include "scenario/SoundChannel.h"

namespace {

constexpr int kMaxFrames = 2000;
constexpr DWORD kFrameMs = 16;
constexpr size_t kMaxInput = 64 * 1024;

void Check(bool condition, const char* what) { fuzzscratch::Check(condition, "scenario_fuzzer", what); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzscratch::EnterScratchFolder("scenario_fuzzer", argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > kMaxInput) return 0;
  const uint8_t options = data[0];

  fakeengine::Reset();
  ResetConfig();
  Settings.voiceOff = (options & 2) ? 1 : 0;
  if (options & 4) Settings.bgmVolume = Settings.seVolume = 0;
  fakeengine::PutFile(u"script/start.s", std::vector<uint8_t>(data + 1, data + size));
  for (const char16_t* sound : {u"bgm/bgm01.ogg", u"bgm/bgm12.ogg", u"se/click.ogg", u"se/rain.ogg",
                                u"voice/aoi0001.ogg", u"voice/tak0001.ogg"})
    fakeengine::PutSound(sound, 1500);

  auto game = std::make_unique<GameContext>();
  ConstructGameContext(game.get());
  ScenarioContext* scenario = CreateScenarioContext();
  Check(scenario != nullptr, "no scenario context");
  HostState& host = Host();
  host.game = game.get();
  host.scenario = scenario;

  LoadScenario(game.get(), scenario, "start.s");
  scenario->replayMode = (options & 1) ? 1 : 0;
  scenario->skipMode = (options & 8) ? 1 : 0;
  game->mode = kModeScenario;

  for (int frame = 0; frame < kMaxFrames; ++frame) {
    if (game->mode == kModeTitle || game->mode == kModeSceneReplay) break;
    if (game->mode != kModeScenario) game->mode = kModeScenario;
    StepScenario(game.get(), scenario);
    IsSkipActive(scenario);
    StepSoundFades();
    WinportTestAdvanceTime(kFrameMs);

    if (game->mode != kModeTitle && game->mode != kModeSceneReplay) {
      const char* at = scenario->commandPointer;
      const char* base = scenario->scriptBase;
      Check(at != nullptr && base != nullptr && at >= base && at <= base + LoadedScenarioSize(scenario),
            "the next command lies outside the loaded file");
    }
    Check(WinportTestMessageBoxes().size() <= 1, "more than one message box");
    Check(fakeengine::OpenStreamCount() == 0, "a stream left open");
  }

  DeleteAllSoundChannels();
  host.game = nullptr;
  host.scenario = nullptr;
  DestroyScenarioContext(scenario);
  Check(fakeengine::Misuses() == 0, "a destroyed layer or sound was used");
  Check(fakeengine::LiveSoundCount() == 0, "a sound outlived its channel");
  return 0;
}
