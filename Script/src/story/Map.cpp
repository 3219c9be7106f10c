// The map selection (see Selection.h).
#include <windows.h>

#include <cstring>
#include <string>

#include <velmoria/Layers.h>
#include <velmoria/Transition.h>

#include "core/GameContext.h"
#include "core/Input.h"
#include "core/LayerRules.h"
#include "core/ScreenPattern.h"
#include "core/ModeNumbers.h"
#include "scenario/Scenario.h"
#include "scenario/ScenarioContext.h"
#include "story/Selection.h"
#include "core/Settings.h"
#include "story/WindowMenu.h"

namespace {

constexpr int kMapBlinkSteps = 6;  // the blink ends once the counter exceeds this
constexpr int kFrameWidth = 800;
constexpr int kFrameHeight = 600;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;

// The phases run in this order, each leaving its successor in mapPhase for the next call; kResult
// sets kStart again so that a later map opens afresh.
enum : uint8_t { kStart = 0, kFadeIn = 1, kPick = 2, kBlink = 3, kFadeOut = 4, kResult = 5 };

// Destination rectangles of map 1 and map 2; map 1 has no sixth one.
constexpr RECT kMapRects[2][kMapDestinations] = {
    {{105, 406, 187, 488}, {440, 246, 522, 328}, {292, 166, 374, 248}, {440, 32, 522, 114},
     {305, 428, 387, 510}, {0, 0, 0, 0}},
    {{298, 23, 380, 105}, {409, 1, 491, 83}, {244, 153, 326, 235}, {344, 174, 426, 256},
     {504, 234, 586, 316}, {174, 257, 256, 339}},
};

// A file name under "system/" and the number that OpenMapScreen stores in the scenario's place
// when that map opens.
struct MapPicture {
  const char* name;
  uint8_t place;
};
constexpr MapPicture kMapPictures[2] = {{"map_base01.png", 11}, {"map_base02.png", 1}};

// The map's index 0-1; mapNumber is 1 or 2 once the map has started.
int MapIndex(const ScenarioContext* s) { return s->mapNumber == 1 ? 0 : 1; }

void ZeroSpritePlacement(GameContext* game, int i) {
  game->spriteDstX[i] = game->spriteDstY[i] = game->spriteDstW[i] = game->spriteDstH[i] = 0;
  game->spriteSrcX[i] = game->spriteSrcY[i] = game->spriteSrcW[i] = game->spriteSrcH[i] = 0;
}

// Both callers begin the transition before they touch the layers, and stamp stepStartTime with the
// same clock reading that TransitionOver later measures from.
void BeginMapTransition(ScenarioContext* s, uint32_t now) {
  SetTransitionType(0);
  BeginTransition(static_cast<int>(kSelectionFadeMs));
  s->stepStartTime = now;
}

// Whether the transition begun at stepStartTime is over: cut short by the
// player or the settings (at once), reported done by the engine, or past
// its time and the grace the engine is given.
bool TransitionOver(const ScenarioContext* s, uint32_t now) {
  // The input is cleared with the cut so that the click which ended the fade is not taken up again
  // by the phase that follows.
  if (SelectionFadeCut(s)) {
    ClearInput();
    EndTransition();
    return true;
  }
  if (WaitTransition() != 0) return true;
  // The unsigned difference survives the clock's wrap: a start of 0xFFFFFFF0 and a now of 5 give
  // 21 ms.
  return uint32_t(now - s->stepStartTime) > kSelectionFadeMs + kTransitionGraceMs;
}

void Start(GameContext* game, ScenarioContext* s, uint32_t now) {
  BeginMapTransition(s, now);
  OpenMapScreen(game, s);
  s->mapPhase = kFadeIn;
}

void FadeIn(ScenarioContext* s, uint32_t now) {
  if (!TransitionOver(s, now)) return;
  s->dotsFrame = 0;
  s->dotsTime = static_cast<int32_t>(now);
  s->mapAlpha = 255;
  s->mapPhase = kPick;
}

void Pick(GameContext* game, ScenarioContext* s, uint32_t now) {
  UpdateWindowMenu(game, s);
  // mapPhase stays kPick here, so the pick carries on where it was once the mode is kModeMap
  // again.
  if (game->mode != kModeMap) return;  // a screen was opened: the map waits
  const LatchedInput& in = Latched();
  // mapSelected keeps the hover of the previous step, so the sound plays only on a change: moving
  // from nothing onto destination 3 compares 3 with 0 and plays, and the next step compares 3 with
  // 3 and is silent.
  s->mapSelected = s->mapHover;
  int hovered = 0;
  for (int i = 0; i < kMapDestinations; ++i) {
    if (PtInRect(&s->mapIconRects[MapIndex(s)][i], POINT{in.x, in.y})) {
      // Hover numbers are 1-6, with 0 for none; a destination without a character counts as none.
      // PtInRect leaves out the right and bottom edges, so the empty sixth rectangle of map 1 can
      // never be hit.
      hovered = s->mapCharacters[i] != 0 ? i + 1 : 0;
      break;
    }
  }
  s->mapHover = static_cast<uint8_t>(hovered);
  if (hovered != 0 && hovered != s->mapSelected) PlaySelectionSound("se102");
  if (hovered != 0 && in.left != 0) {
    BeginPickBlink(s, now);
    s->mapPhase = kBlink;
  }
  StepWaitingDots(s, now);
}

void Blink(ScenarioContext* s, uint32_t now) {
  s->mapVisible = 2;
  // At most one blink step is counted a call, so a long stall lengthens the blink instead of
  // skipping through it.
  if (uint32_t(now - s->messageTime) > kBlinkStepMs) {
    ++s->blinkCounter;
    s->messageTime = now;
  }
  // The blink lasts until the counter reaches 7, unless Control or the short-fades setting ends it
  // at once.
  if (s->blinkCounter <= kMapBlinkSteps && Latched().control == 0 && Settings.shortFades == 0) return;
  ClearInput();
  s->mapAlpha = 255;
  BeginMapTransition(s, now);
  DestroyLayerSlot(s->backgroundLayer);
  s->backgroundLayer = CreateSizedLayer(kFrameWidth, kFrameHeight);
  if (s->backgroundLayer != nullptr) {
    const RECT whole{0, 0, LayerWidth(s->backgroundLayer), LayerHeight(s->backgroundLayer)};
    FillRectLayer(s->backgroundLayer, &whole, kOpaqueBlack);
  }
  s->mapVisible = 0;
  s->timePanelVisible = 0;
  s->mapPhase = kFadeOut;
}

void FadeOut(ScenarioContext* s, uint32_t now) {
  if (!TransitionOver(s, now)) return;
  s->mapAlpha = 0;
  s->mapPhase = kResult;
}

void Result(GameContext* game, ScenarioContext* s) {
  // Blink and FadeOut leave mapHover alone, so it still holds the clicked destination, 1-6. It
  // must be copied before it is zeroed; OpJumpIfMapResult compares the copy with B.
  s->mapFlag = s->mapHover;
  s->mapHover = s->mapSelected = 0;
  s->mapPhase = kStart;
  game->mode = kModeScenario;
}

}  // namespace

// The copy takes its size from kMapRects, so mapIconRects must keep the same layout of two maps by
// kMapDestinations rectangles.
void SetMapRects(ScenarioContext* s) { std::memcpy(s->mapIconRects, kMapRects, sizeof kMapRects); }

void OpenMapScreen(GameContext* game, ScenarioContext* s) {
  // A number a save holds outside 1-2 shows the second map, as its picture does.
  if (s->mapNumber != 1) s->mapNumber = 2;
  const MapPicture& picture = kMapPictures[MapIndex(s)];
  // The whole field is zeroed first so that no tail of a longer earlier name is left behind the
  // new one.
  std::memset(game->backgroundName, 0, kTextField);
  std::strcpy(game->backgroundName, picture.name);
  s->place = picture.place;
  DestroyLayerSlot(s->backgroundLayer);
  s->backgroundLayer = CreatePictureLayer((std::string("system/") + picture.name).c_str());
  std::memset(game->spriteNames, 0, sizeof game->spriteNames);
  for (int i = 0; i < kSpriteCount; ++i) {
    if (s->spriteLayers[i] == nullptr) continue;
    DestroyLayerSlot(s->spriteLayers[i]);
    ZeroSpritePlacement(game, i);
  }
  DestroyLayerSlot(s->mapIconsLayer);
  s->mapIconsLayer = CreatePictureLayer("system/map_p.png");
  SetMapRects(s);
  s->mapHover = s->mapSelected = 0;
  s->mapFlag = 0;
  s->windowVisible = 0;
  s->timePanelVisible = 1;
  s->mapVisible = 1;
  s->mapAlpha = 255;
}

// Characters 1-3 read variables 110, 120 and 130; any other number is level 0. The bounds fall so
// that 19 gives 1, 20 and 59 give 2, and 60 gives 3.
int CharacterLevel(const GameContext* game, int character) {
  if (character < 1 || character > 3) return 0;
  const int32_t value = game->variables[100 + 10 * character];
  if (value <= 0) return 0;
  if (value < 20) return 1;
  if (value < 60) return 2;
  return 3;
}

void OpShowMap(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t next,
               uint32_t offset) {
  const uint32_t d1 = static_cast<uint32_t>(c.d1);
  const uint32_t d2 = static_cast<uint32_t>(c.d2);
  // The map number is the second-lowest byte of D1; its upper two bytes are the characters of
  // destinations 1 and 2, and D2 holds those of 3-6 from its low byte up. D1 of 0x00030100 is map
  // 1 with character 3 at destination 1 and nobody at 2.
  const uint8_t number = static_cast<uint8_t>(d1 >> 8);
  if (number < 1 || number > 2)
    return FailScenarioCommand(game, scenario, "Map number out of range", c.opcode, offset);
  const uint8_t characters[kMapDestinations] = {
      static_cast<uint8_t>(d1 >> 16), static_cast<uint8_t>(d1 >> 24), static_cast<uint8_t>(d2),
      static_cast<uint8_t>(d2 >> 8),  static_cast<uint8_t>(d2 >> 16), static_cast<uint8_t>(d2 >> 24)};
  // Pick moves on only from a destination that has both a character and a rectangle, so at least
  // one must exist or no choice could be made. A character only at the sixth destination of map 1
  // does not count. Both checks come before any map field is written.
  bool someone = false;
  for (int i = 0; i < kMapDestinations; ++i) {
    const RECT& r = kMapRects[number - 1][i];
    someone = someone || (characters[i] != 0 && r.right > r.left && r.bottom > r.top);
  }
  if (!someone) return FailScenarioCommand(game, scenario, "No character on the map", c.opcode, offset);
  scenario->mapVisible = 0;
  scenario->mapPhase = kStart;
  scenario->mapNumber = number;
  std::memcpy(scenario->mapCharacters, characters, sizeof characters);
  scenario->dotsFrame = 0;
  scenario->dotsTime = 0;
  AdvanceScenario(scenario, next);
  scenario->resumePoint = scenario->scriptBase + next;
  game->mode = kModeMap;
}

void OpJumpIfMapResult(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t next,
                       uint32_t offset) {
  JumpOnSelectionResult(game, scenario, c, scenario->mapFlag == c.b, next, offset);
}

void OpDropMapLayers(GameContext* game, ScenarioContext* scenario, const ScenarioCommand&, uint32_t next,
                     uint32_t) {
  scenario->mapVisible = 0;
  scenario->mapPhase = kStart;
  DestroyLayerSlot(scenario->mapIconsLayer);
  DestroyLayerSlot(scenario->spareLayer);
  ContinueScenario(game, scenario, next);
}

// One clock reading serves the whole step, and a phase set during it runs from the next call.
void UpdateMap(GameContext* game, ScenarioContext* scenario) {
  const uint32_t now = timeGetTime();
  switch (scenario->mapPhase) {
    case kStart: Start(game, scenario, now); break;
    case kFadeIn: FadeIn(scenario, now); break;
    case kPick: Pick(game, scenario, now); break;
    case kBlink: Blink(scenario, now); break;
    case kFadeOut: FadeOut(scenario, now); break;
    case kResult: Result(game, scenario); break;
    default: scenario->mapPhase = kStart; break;  // a state no step sets starts the map again
  }
}
