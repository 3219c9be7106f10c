// The timed wait (mode 5), the click wait (mode 17) and the sound-effect
// wait (mode 16), with their commands and the helpers every interlude step
// shares (see Interludes.h).
#include <windows.h>

#include <algorithm>
#include <cmath>

#include "core/GameContext.h"
#include "core/Input.h"
#include "story/Interludes.h"
#include "core/ModeNumbers.h"
#include "scenario/Scenario.h"
#include "scenario/ScenarioContext.h"
#include "story/SceneDraw.h"
#include "core/Settings.h"
#include "scenario/SoundChannel.h"
#include "SoundInstance.h"

namespace {

constexpr uint32_t kBlinkStepMs = 200;
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

enum : uint8_t { kStart = 0, kWaiting = 1, kEnding = 2 };

// Left, Control or the wheel turned towards the player.
bool PlayerAdvances(const LatchedInput& in) { return in.left != 0 || in.control != 0 || in.wheel < 0; }

// The scenario sound-effect channel a sound wait watches: waitSeChannel 1
// and 2 are channels 0 and 1; any other value watches none.
SoundChannel** WatchedSlot(const ScenarioContext* s) {
  if (s->waitSeChannel == 1 || s->waitSeChannel == 2) return &ScenarioSeChannels[s->waitSeChannel - 1];
  return nullptr;
}

// Whether the watched sound will ever report its end by itself: there is a
// channel with a sound, started on a device (without one the status stays
// -1; a lost buffer, 0, stays silent) and not looping.
bool SoundCanFinish(const SoundChannel* channel) {
  if (channel == nullptr || channel->instance == nullptr || channel->looping != 0) return false;
  const int status = channel->instance->GetStatus(channel->instance);
  return status == 1 || status == 2;
}

bool SoundFinished(const SoundChannel* channel) {
  return channel->instance->GetStatus(channel->instance) == 1;
}

// The auto mode's delay: (100 - auto speed) x 30 ms, the speed held to 0-100.
uint32_t AutoDelayMs() { return uint32_t(100 - std::clamp<int32_t>(Settings.autoSpeed, 0, 100)) * 30u; }

}  // namespace

// ---- Shared helpers ----

bool InterludeEndingInput(const ScenarioContext* scenario) {
  const LatchedInput& in = Latched();
  return in.left != 0 || in.control != 0 || Settings.shortFades != 0 || IsSkipActive(scenario);
}

uint64_t InterludeElapsed(const ScenarioContext* scenario) {
  return uint32_t(timeGetTime() - scenario->stepStartTime);
}

int64_t InterludeRamp(uint64_t elapsed, int64_t scale, int64_t duration) {
  return int64_t(elapsed * uint64_t(scale) / uint64_t(duration));
}

double InterludeSine(int64_t degrees) { return std::sin(double(degrees % 360) * kRadiansPerDegree); }

// ---- Commands ----

void OpTimedWait(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
                 uint32_t) {
  scenario->waitTime = command.d1;
  scenario->waitStep = kStart;
  AdvanceScenario(scenario, next);
  game->mode = kModeTimedWait;
}

void OpClickWait(GameContext* game, ScenarioContext* scenario, const ScenarioCommand&, uint32_t next, uint32_t) {
  scenario->waitStep = kStart;
  AdvanceScenario(scenario, next);
  game->mode = kModeClickWait;
}

void OpWaitSe(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
              uint32_t offset) {
  if (command.a > 1)
    return FailScenarioCommand(game, scenario, "Sound effect channel out of range", command.opcode, offset);
  scenario->waitSeChannel = uint8_t(command.a + 1);
  scenario->waitStep = kStart;
  AdvanceScenario(scenario, next);
  game->mode = kModeSoundWait;
}

// ---- Mode steps ----

void UpdateTimedWait(GameContext* game, ScenarioContext* s) {
  switch (s->waitStep) {
    case kStart:
      s->stepStartTime = timeGetTime();
      s->waitStep = kWaiting;
      return;
    case kWaiting: {
      // A wait of 0 ms or less is over at once (nothing to divide by).
      const bool timeUp = s->waitTime <= 0 || InterludeRamp(InterludeElapsed(s), 255, s->waitTime) >= 255;
      if (timeUp || PlayerAdvances(Latched()) || IsSkipActive(s)) {
        ClearInput();
        s->waitStep = kEnding;
      }
      return;
    }
    default:
      s->waitStep = kStart;
      game->mode = kModeScenario;
      return;
  }
}

void UpdateClickWait(GameContext* game, ScenarioContext* s) {
  const DWORD now = timeGetTime();
  switch (s->waitStep) {
    case kStart:
      s->clickWaitFrame = 0;
      s->messageTime = s->messageShownTime = now;
      s->waitStep = kWaiting;
      return;
    case kWaiting:
      DrawClickWaitIcon(s);
      if (uint32_t(now - s->messageTime) > kBlinkStepMs) {
        s->clickWaitFrame = uint8_t((s->clickWaitFrame + 1) % 4);
        s->messageTime = now;
      }
      // Skip ends the wait whether or not the message before it was read.
      if (PlayerAdvances(Latched()) || s->skipMode != 0) {
        ClearInput();
        s->waitStep = kEnding;
      } else if (s->autoMode != 0 && uint32_t(now - s->messageShownTime) > AutoDelayMs()) {
        s->waitStep = kEnding;
      }
      return;
    default:
      s->waitStep = kStart;
      game->mode = kModeScenario;
      return;
  }
}

// A sound that can never report its end (no channel, no sound, no device, a
// loop) ends the wait at once rather than holding the story until a click.
// However the wait ends, the watched channel is stopped and freed.
void UpdateSoundWait(GameContext* game, ScenarioContext* s) {
  switch (s->waitStep) {
    case kStart:
      s->waitStep = kWaiting;
      return;
    case kWaiting: {
      SoundChannel** slot = WatchedSlot(s);
      const SoundChannel* channel = slot != nullptr ? *slot : nullptr;
      if (!SoundCanFinish(channel) || SoundFinished(channel)) {
        s->waitStep = kEnding;
      } else if (PlayerAdvances(Latched()) || IsSkipActive(s)) {
        ClearInput();
        s->waitStep = kEnding;
      }
      return;
    }
    default:
      if (SoundChannel** slot = WatchedSlot(s)) StopAndDeleteSoundChannel(slot);
      s->waitStep = kStart;
      game->mode = kModeScenario;
      return;
  }
}
