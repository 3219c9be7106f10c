// The scene commands and the scene change (see SceneChange.h).
#include "scene/SceneChange.h"

#include <cstring>
#include <string>

#include <velmoria/Layers.h>
#include <velmoria/Transition.h>

#include "scene/CgTable.h"
#include "core/GameContext.h"
#include "core/Input.h"
#include "core/LayerRules.h"
#include "core/ModeNumbers.h"
#include "scenario/Scenario.h"
#include "scenario/ScenarioContext.h"
#include "scene/SceneMotion.h"
#include "core/Settings.h"
#include "core/Text.h"

namespace {

// The scenario commands here mostly record what the next scene should be: names go into the game
// context, while positions, colour and pending values go into the scenario context. OpSceneChange
// then leaves scenario mode, and UpdateSceneChange, run once a frame, turns that record into
// layers behind a transition before handing control back to the scenario. The preload, pan and
// clear commands work on layers at once instead. A handler that finishes passes `next` on; one
// that meets a bad picture name reports it and returns without doing so.
constexpr int kFrameWidth = 800;
constexpr int kFrameHeight = 600;
// ORed onto a stored colour to force its top byte: 0x00123456 becomes 0xFF123456.
constexpr uint32_t kOpaque = 0xFF000000u;
// PlaceOfBackground writes a place as two decimal digits, so this count must not pass 99.
constexpr int kPlaceCount = 32;

// A sprite slot from a command's byte: signed (-1 names no slot) or not.
int SignedSlot(uint8_t a) { return static_cast<int8_t>(a); }
// Guards the indexing of the per-sprite arrays. A command byte of 0xFF read through SignedSlot is
// -1 and fails here.
bool IsSpriteSlot(int slot) { return slot >= 0 && slot < kSpriteCount; }

// The length of a name field (it may come from a file without its zero).
size_t NameLength(const char (&field)[kTextField]) { return strnlen(field, kTextField); }
std::string NameOf(const char (&field)[kTextField]) { return std::string(field, NameLength(field)); }

// The command's text as a picture name: empty is allowed (it names no
// picture); anything else must stay inside its picture folder.
bool ReadPictureName(const ScenarioContext* scenario, const ScenarioCommand& c, uint32_t offset,
                     char (&name)[kTextField]) {
  // Zeroed first because the copy brings just B bytes; the rest of the field must read as zeros,
  // not as stack contents.
  std::memset(name, 0, sizeof name);
  std::memcpy(name, ScenarioCommandText(scenario, c, offset), c.b);  // inside the file (checked); B < 256
  if (name[0] == 0) return true;
  std::u16string checked;
  return ToWideNameInFolder(name, &checked);
}

// Reads the text into `field` or reports the bad name; false when it failed.
bool TakePictureName(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t offset,
                     char (&field)[kTextField]) {
  // Read into a local buffer so that a bad name leaves the stored one untouched.
  char name[kTextField];
  if (!ReadPictureName(scenario, c, offset, name)) {
    FailScenarioCommand(game, scenario, "Bad picture name", c.opcode, offset);
    return false;
  }
  // The whole buffer is copied, zero tail included, so nothing of a longer earlier name survives.
  std::memcpy(field, name, sizeof name);
  return true;
}

void ClearSpriteNames(GameContext* game) { std::memset(game->spriteNames, 0, sizeof game->spriteNames); }

void ZeroPlacement(GameContext* game, int i) {
  game->spriteDstX[i] = game->spriteDstY[i] = game->spriteDstW[i] = game->spriteDstH[i] = 0;
  game->spriteSrcX[i] = game->spriteSrcY[i] = game->spriteSrcW[i] = game->spriteSrcH[i] = 0;
}

// Destroys the layer and makes it again from folder + name; the picture
// gives it its size (a picture that does not load leaves it as made).
void RebuildPictureLayer(Layer*& layer, const char* folder, const char (&name)[kTextField]) {
  // The slot is taken by reference, so the context's own pointer is replaced. Folder "bgimage/"
  // and name "bg01" load "bgimage/bg01".
  DestroyLayerSlot(layer);
  layer = CreatePictureLayer((std::string(folder) + NameOf(name)).c_str());
}

// Drops the layers and placements but keeps names and positions, from which ApplySprites can
// rebuild them afterwards.
void DropSpriteLayers(GameContext* game, ScenarioContext* scenario) {
  for (int i = 0; i < kSpriteCount; ++i) {
    DestroyLayerSlot(scenario->spriteLayers[i]);
    ZeroPlacement(game, i);
  }
}

void Hide(Layer* layer) {
  if (layer != nullptr && layer->SetVisible != nullptr) layer->SetVisible(layer, 0);
}

// ---- The scene change's steps ----

void ApplyVisibilityAndPanel(ScenarioContext* s) {
  s->windowVisible = s->pendingWindowVisible != 0 ? 1 : 0;
  s->timePanelVisible = s->pendingTimePanelVisible != 0 ? 1 : 0;
  s->mapVisible = 0;
  // The pending values are copied, not cleared, so a later change with no new commands applies the
  // same ones again.
  s->place = s->pendingPlace;
  s->timeOfDay = s->pendingTimeOfDay;
  s->dayColumn = s->pendingDayColumn;
  s->dayRow = s->pendingDayRow;
}

void ApplyBackground(GameContext* game, ScenarioContext* s) {
  // Tested before the name because OpSetColorBackground leaves the old background name in place.
  // With neither a colour nor a name, the background and the sprite layers all stay as they are.
  if (s->colorBackground == 1) {
    BuildColorBackground(s);
    DropSpriteLayers(game, s);
  } else if (game->backgroundName[0] != 0) {
    RebuildPictureLayer(s->backgroundLayer, "bgimage/", game->backgroundName);
    DropSpriteLayers(game, s);
  }
}

void ApplySprites(GameContext* game, ScenarioContext* s) {
  for (int i = 0; i < kSpriteCount; ++i) {
    // A slot without a name is skipped, not cleared: its layer goes only if ApplyBackground
    // dropped it.
    if (game->spriteNames[i][0] == 0) continue;
    RebuildPictureLayer(s->spriteLayers[i], "fgimage/", game->spriteNames[i]);
    const int w = LayerWidth(s->spriteLayers[i]);
    const int h = LayerHeight(s->spriteLayers[i]);
    // The stored X is the sprite's centre and Y its top edge: X 400 with a width of 300 puts the
    // left edge at 250.
    game->spriteDstX[i] = s->spriteX[i] - w / 2;
    game->spriteDstY[i] = s->spriteY[i];
    game->spriteDstW[i] = w;
    game->spriteDstH[i] = h;
    game->spriteSrcX[i] = 0;
    game->spriteSrcY[i] = 0;
    game->spriteSrcW[i] = w;
    game->spriteSrcH[i] = h;
  }
}

bool EndsEarly(const ScenarioContext* s) {
  const LatchedInput& in = Latched();
  return in.left != 0 || in.control != 0 || Settings.shortFades != 0 || in.wheel < 0 || IsSkipActive(s);
}

}  // namespace

void BuildColorBackground(ScenarioContext* s) {
  DestroyLayerSlot(s->backgroundLayer);
  s->backgroundLayer = CreateSizedLayer(kFrameWidth, kFrameHeight);
  if (s->backgroundLayer == nullptr) return;
  const RECT whole{0, 0, LayerWidth(s->backgroundLayer), LayerHeight(s->backgroundLayer)};
  // A colour background is always opaque, however often it is shown: the
  // stored colour keeps its own top byte.
  FillRectLayer(s->backgroundLayer, &whole, s->backgroundColor | kOpaque);
}

uint8_t PlaceOfBackground(const char* name) {
  if (name == nullptr) return 0;
  // Stops at the first zero, so a name shorter than four characters is not read past its end.
  for (int i = 0; i < 4; ++i)
    if (name[i] == 0) return 0;
  for (int place = 1; place <= kPlaceCount; ++place) {
    // Place 7 gives "bg07" and place 12 gives "bg12", so "BG12_a" yields 12, while "bg00" and
    // "bg33" match nothing.
    const char expected[4] = {'b', 'g', static_cast<char>('0' + place / 10), static_cast<char>('0' + place % 10)};
    bool same = true;
    for (int i = 0; i < 4 && same; ++i) {
      const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
      same = c == expected[i];
    }
    if (same) return static_cast<uint8_t>(place);
  }
  return 0;
}

void OpSetBackground(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t next,
                     uint32_t offset) {
  if (!TakePictureName(game, scenario, c, offset, game->backgroundName)) return;
  // A new background starts without sprites, so sprite names must be set after this command, not
  // before it.
  ClearSpriteNames(game);
  MarkCgSeen(game->backgroundName, 1);
  scenario->colorBackground = 0;
  scenario->backgroundColor = 0;
  scenario->pendingTimePanelVisible = 0;
  SaveConfig();
  ContinueScenario(game, scenario, next);
}

void OpSetPlaceBackground(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t next,
                          uint32_t offset) {
  if (!TakePictureName(game, scenario, c, offset, game->backgroundName)) return;
  ClearSpriteNames(game);
  scenario->colorBackground = 0;
  scenario->backgroundColor = 0;
  scenario->pendingTimePanelVisible = 1;
  // A name that is no numbered place makes the pending place 0; OpSetBackground leaves the pending
  // place alone.
  scenario->pendingPlace = PlaceOfBackground(game->backgroundName);
  ContinueScenario(game, scenario, next);
}

void OpClearSpriteNames(GameContext* game, ScenarioContext* scenario, const ScenarioCommand&, uint32_t next,
                        uint32_t) {
  ClearSpriteNames(game);
  ContinueScenario(game, scenario, next);
}

void OpSetSpriteName(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t next,
                     uint32_t offset) {
  const int slot = SignedSlot(c.a);
  // The slot is tested first, so a command for no sprite is passed over without its text being
  // read or checked.
  if (IsSpriteSlot(slot) && !TakePictureName(game, scenario, c, offset, game->spriteNames[slot])) return;
  ContinueScenario(game, scenario, next);
}

void OpSetSpritePosition(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t next,
                         uint32_t) {
  const int slot = SignedSlot(c.a);
  if (IsSpriteSlot(slot)) {
    // Both halves are signed 16-bit values: 0x0064FFF6 gives X = -10 and Y = 100.
    const uint32_t d1 = static_cast<uint32_t>(c.d1);
    scenario->spriteX[slot] = static_cast<int16_t>(d1 & 0xFFFF);
    scenario->spriteY[slot] = static_cast<int16_t>(d1 >> 16);
  }
  ContinueScenario(game, scenario, next);
}

void OpSceneChange(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t next,
                   uint32_t) {
  scenario->transitionTime = c.d1;
  scenario->transitionStep = 0;
  // The scenario is moved on before the mode changes, so it resumes after this command when the
  // change is done.
  AdvanceScenario(scenario, next);
  game->mode = kModeSceneChange;
}

void OpSetColorBackground(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t next,
                          uint32_t) {
  ClearSpriteNames(game);
  scenario->pendingTimePanelVisible = c.a != 0 ? 1 : 0;  // a visibility is 0 or 1
  scenario->colorBackground = 1;
  scenario->backgroundColor = static_cast<uint32_t>(c.d1);
  ContinueScenario(game, scenario, next);
}

void OpPendingDay(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t next, uint32_t) {
  scenario->pendingDayColumn = c.a;
  scenario->pendingDayRow = c.b;
  ContinueScenario(game, scenario, next);
}

void OpPendingTime(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t next,
                   uint32_t) {
  scenario->pendingTimeOfDay = c.b;
  ContinueScenario(game, scenario, next);
}

void OpWindowVisible(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t next,
                     uint32_t) {
  // A = 2 concerns the time panel alone and leaves the window as it is.
  if (c.a == 2) {
    scenario->timePanelVisible = 0;
    scenario->pendingTimePanelVisible = 0;
  } else {
    // A visibility is 0 or 1: any other A shows the window, as the drawing
    // reads it, and a save holds a value it can load again.
    scenario->windowVisible = c.a != 0 ? 1 : 0;
    // The pending value follows the current one; otherwise the next scene change would undo this
    // command.
    scenario->pendingWindowVisible = scenario->windowVisible;
  }
  ContinueScenario(game, scenario, next);
}

void OpClearSprite(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t next,
                   uint32_t) {
  const int slot = c.a;
  if (IsSpriteSlot(slot)) {
    // Stops the motion too, so UpdateSpriteMotion no longer steps a slot whose sprite is gone.
    ClearSpriteMotion(scenario, slot);
    ZeroPlacement(game, slot);
    // Without this the next scene change would build the sprite again from its name.
    std::memset(game->spriteNames[slot], 0, kTextField);
    DestroyLayerSlot(scenario->spriteLayers[slot]);
  }
  ContinueScenario(game, scenario, next);
}

void OpPreloadSprite(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t next,
                     uint32_t offset) {
  const int slot = SignedSlot(c.a);
  if (IsSpriteSlot(slot)) {
    if (!TakePictureName(game, scenario, c, offset, game->spriteNames[slot])) return;
    MarkCgSeen(game->spriteNames[slot], 2);
    // Built now, not at the scene change, because the motion commands take their sizes as
    // percentages of this layer's size.
    RebuildPictureLayer(scenario->spriteLayers[slot], "fgimage/", game->spriteNames[slot]);
    // Stays hidden until OpStartSpriteMotion shows it.
    Hide(scenario->spriteLayers[slot]);
    SaveConfig();
  }
  ContinueScenario(game, scenario, next);
}

void OpLoadPanPicture(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t next,
                      uint32_t offset) {
  // The pan picture takes over the background name, so a later scene change builds it as the
  // background unless a colour is set.
  if (!TakePictureName(game, scenario, c, offset, game->backgroundName)) return;
  MarkCgSeen(game->backgroundName, 1);
  RebuildPictureLayer(scenario->panLayer, "bgimage/", game->backgroundName);
  // The pan's first step makes it visible.
  Hide(scenario->panLayer);
  SaveConfig();
  ContinueScenario(game, scenario, next);
}

void OpDropPanLayer(GameContext* game, ScenarioContext* scenario, const ScenarioCommand&, uint32_t next, uint32_t) {
  DestroyLayerSlot(scenario->panLayer);
  scenario->panLayerVisible = 0;
  ContinueScenario(game, scenario, next);
}

void UpdateSceneChange(GameContext* game, ScenarioContext* scenario) {
  switch (scenario->transitionStep) {
    case 0:
      SetTransitionType(0);
      // Returns before any layer is touched, so the transition begins while the old scene still
      // stands.
      BeginTransition(scenario->transitionTime);
      scenario->transitionStep = 1;
      return;
    case 1:
      ApplyVisibilityAndPanel(scenario);
      ApplyBackground(game, scenario);
      // Must follow ApplyBackground, which would otherwise destroy the sprite layers just built.
      ApplySprites(game, scenario);
      scenario->transitionStep = 2;
      return;
    case 2:
      // The new scene is drawn in this frame, before the next update.
      scenario->transitionStep = 3;
      return;
    case 3:
      // Checked in this last step alone, so even a skipped change builds its whole scene first.
      if (EndsEarly(scenario)) {
        // Uses up the click or key that ended the transition, so that it does not also act on the
        // scenario.
        ClearInput();
        EndTransition();
      }
      // Asked even after an early end: the mode goes back only once the transition reports that it
      // is done.
      if (WaitTransition() != 0) {
        scenario->transitionStep = 0;
        game->mode = kModeScenario;
      }
      return;
    default:
      // A step no scene change sets begins the change again.
      scenario->transitionStep = 0;
      // The mode is unchanged, so the next frame runs step 0.
      return;
  }
}
