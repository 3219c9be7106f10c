/*
 * Holds the button rectangles of the extras screens and runs their shared opening, which keeps the
 * base picture opaque until the incoming transition is over or overdue and then lets the screen
 * take input.
 */
#include "screens/Extras.h"

#include <velmoria/Transition.h>

#include "core/GameContext.h"
#include "core/Input.h"
#include "core/ScreenPattern.h"
#include "core/Settings.h"

const RECT kExtrasTabRects[kExtrasTabCount] = {
    {445, 568, 503, 590},
    {528, 568, 586, 590},
    {604, 568, 668, 590},
};
const RECT kExtrasBackRect = {734, 546, 792, 592};

namespace {
// The longest transition that switches to an extras screen.
constexpr uint32_t kLongestIncomingTransitionMs = 1000;
}  // namespace

void UpdateExtrasOpening(GameContext* game, ScreenObject* screen) {
  game->slotAlpha[kScreenBaseSlot] = 255;
  const LatchedInput& in = Latched();
  if (in.left != 0 || in.control != 0 || Settings.shortFades != 0) {
    EndTransition();
    ClearInput();
  }
  // The unsigned difference survives a wrap of timeGetTime; the screen must set startTime on
  // entering.
  const bool overdue = uint32_t(timeGetTime() - screen->startTime) >
                       kLongestIncomingTransitionMs + kTransitionGraceMs;
  if (WaitTransition() != 0 || overdue) screen->state = kExtrasInput;
}
