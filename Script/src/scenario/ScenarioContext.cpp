// The scenario context: construction, the scene reset and teardown.
#include "scenario/ScenarioContext.h"

#include "core/GameContext.h"
#include "core/LayerRules.h"
#include "scenario/SoundChannel.h"

#include <cstring>
#include <new>

#include "velmoria/Display.h"
#include "velmoria/Layers.h"

namespace {

// The game context's share of step 11 of the reset: the effect entries of
// every slot.
void ClearEffectEntries(GameContext* game) {
  // Each sizeof measures the field itself, so the whole table is cleared only while these fields
  // are arrays inside GameContext; turned into pointers, they would lose just the first few bytes.
  std::memset(game->effectKind, 0, sizeof game->effectKind);
  std::memset(game->effectX, 0, sizeof game->effectX);
  std::memset(game->effectY, 0, sizeof game->effectY);
  std::memset(game->effectWork, 0, sizeof game->effectWork);
  std::memset(game->effectParam1, 0, sizeof game->effectParam1);
  std::memset(game->effectParam2, 0, sizeof game->effectParam2);
  std::memset(game->effectParam3, 0, sizeof game->effectParam3);
  std::memset(game->effectActive, 0, sizeof game->effectActive);
  std::memset(game->effectRun, 0, sizeof game->effectRun);
  std::memset(game->effectRunA, 0, sizeof game->effectRunA);
  std::memset(game->effectRunB, 0, sizeof game->effectRunB);
}

// Each piece starts where the one before ends: the first is 42 wide, so the second begins at x =
// 42, and 42 + 49 = 91 begins the third.
constexpr SheetRect kMenuSourceRects[12] = {
    {0, 0, 42, 18},   {42, 0, 49, 18},  {91, 0, 66, 18},  {157, 0, 67, 18},
    {224, 0, 48, 18}, {272, 0, 49, 18}, {321, 0, 64, 18}, {385, 0, 79, 18},
    {464, 0, 43, 18}, {507, 0, 29, 22}, {536, 0, 18, 18}, {554, 0, 29, 19},
};
// Only x and y carry data here. Entries 10 and 11 repeat the positions of entries 8 and 9.
constexpr SheetRect kMenuMarkerPositions[12] = {
    {760, 456, 0, 0}, {793, 456, 0, 0}, {833, 456, 0, 0}, {874, 456, 0, 0},
    {913, 456, 0, 0}, {947, 456, 0, 0}, {980, 456, 0, 0}, {672, 461, 0, 0},
    {695, 461, 0, 0}, {718, 461, 0, 0}, {695, 461, 0, 0}, {718, 461, 0, 0},
};
// RECT holds left, top, right, bottom, unlike the x, y, width, height of SheetRect. Entry i is as
// wide as source piece i: 70 to 119 is 49, the width of piece 1. Heights differ, so one table
// cannot be derived from the other.
constexpr RECT kMenuHitRects[12] = {
    {24, 570, 66, 591},   {70, 570, 119, 591},  {124, 570, 190, 591}, {196, 570, 263, 591},
    {268, 570, 316, 591}, {322, 570, 371, 591}, {373, 570, 437, 591}, {443, 570, 522, 591},
    {529, 570, 572, 591}, {583, 570, 612, 592}, {623, 570, 641, 589}, {653, 570, 682, 588},
};

// The message font: 24 pixels, normal weight, the Japanese character set,
// the Japanese gothic face ("ＭＳ ゴシック").
void FillFont(LOGFONTW& font, LONG height) {
  // Clearing first leaves the fields not set below, such as italic, underline and width, at their
  // zero defaults.
  std::memset(&font, 0, sizeof(font));
  // Callers pass a negative height, which GDI takes as character height rather than cell height;
  // -24 gives 24-pixel characters.
  font.lfHeight = height;
  font.lfWeight = 400;
  font.lfCharSet = 128;
  font.lfOutPrecision = 4;
  // The face name is seven characters long, well within the 32 that lfFaceName holds.
  wsprintfW(font.lfFaceName, u"%s", u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF");
}

}  // namespace

// Takes the slot by reference so that the caller's own field is cleared. Passing a copy of the
// pointer would leave the field dangling.
void DestroyLayerSlot(Layer*& slot) { DestroyLayerPointer(&slot); }

// A picture that yields no layer does not stop construction: its field is left null, and later
// code has to test for that. The caller owns the record and ends it with DestroyScenarioContext.
ScenarioContext* CreateScenarioContext() {
  // Value-initialised: every field starts at zero, every pointer null.
  ScenarioContext* context = new (std::nothrow) ScenarioContext();
  if (context == nullptr) return nullptr;

  context->windowLayer = CreatePictureLayer("system/window.png");
  context->nameWindowLayer = CreatePictureLayer("system/name_win.png");
  context->namePlateLayer = CreatePictureLayer("system/name.png");
  context->windowMenuLayer = CreatePictureLayer("system/win_menu.png");
  context->timeBaseLayer = CreatePictureLayer("system/time_base.png");
  context->timeZoneLayer = CreatePictureLayer("system/time_zone.png");
  context->dayLayer = CreatePictureLayer("system/day.png");
  context->placeLayer = CreatePictureLayer("system/place.png");
  context->telBaseLayer = CreatePictureLayer("system/tel_base.png");
  context->telPartsLayer = CreatePictureLayer("system/Tel_Parts.png");
  context->mailLayer = CreatePictureLayer("system/mail000.png");
  context->clickWaitLayer = CreatePictureLayer("system/click_wait.png");
  context->choicePanelLayer = CreatePictureLayer("system/select_p.png");
  // The panel is made once here but hidden until a choice needs it.
  if (Layer* panel = context->choicePanelLayer) panel->SetVisible(panel, 0);
  context->effectSheetLayer = CreatePictureLayer("system/t_icon_cg.png");

  context->menuHover = 0;
  context->menuLastHover = 0;
  // Copied by the size of the source table, so the field in the header must keep at least as many
  // entries.
  std::memcpy(context->menuSourceRects, kMenuSourceRects, sizeof(kMenuSourceRects));
  std::memcpy(context->menuHitRects, kMenuHitRects, sizeof(kMenuHitRects));
  std::memcpy(context->menuMarkerPositions, kMenuMarkerPositions, sizeof(kMenuMarkerPositions));

  // The font must be filled before SetFont below receives its address.
  FillFont(context->messageFont, -24);

  // The message text layer: transparent, at the message window's text area.
  if (Layer* text = context->textLayer = CreateFontLayer(0, 0, 600, 200)) {
    FillRectLayer(text, nullptr, 0);
    text->SetPosition(text, 42, 470);
    text->SetVisible(text, 1);
    // The font travels as an integer argument holding the address of the record's own field, not
    // of a local variable.
    text->Invoke(text, u"SetFont", reinterpret_cast<intptr_t>(&context->messageFont), 0);
  }

  FillFont(context->nameFont, -18);
  return context;
}

// Layers made in CreateScenarioContext survive this call, so a new scene can start without loading
// them again. Layers belonging to one scene are destroyed and their slots nulled, which makes a
// second reset harmless to them.
void ResetScene(GameContext* game, ScenarioContext* context) {
  if (context == nullptr) {  // no scene was made: the game context's share alone
    if (game != nullptr) {
      ClearEffectEntries(game);
      ClearHistory(game);
    }
    return;
  }
  ScenarioContext& c = *context;

  // Byte and integer state.
  c.panLayerVisible = 0;
  // The pending values below are cleared together with the current ones; otherwise the next scene
  // change would apply a value left from the old scene.
  c.skipMode = c.autoMode = c.openedFromScene = 0;
  c.windowVisible = c.pendingWindowVisible = 0;
  c.timePanelVisible = c.pendingTimePanelVisible = 0;
  // The one flag that resets to 1 instead of 0.
  c.overlaysVisible = 1;
  c.waitStep = 0;
  c.messagePhase = 0;
  c.transitionStep = 0;
  c.colorBackground = 0;
  c.backgroundColor = 0;
  c.quakeOn = c.quakeRepeat = 0;
  c.quakeStartTime = c.quakePeriod = 0;
  c.quakeAmplitude = 0;
  c.quakeKind = 0;
  c.quakeAxis = 0;
  c.flashVisible = 0;
  c.flashAlpha = 0;
  c.waitTime = 0;
  c.flashColor = 0;
  c.place = c.pendingPlace = c.timeOfDay = c.pendingTimeOfDay = 0;
  c.dayColumn = c.dayRow = c.pendingDayRow = c.pendingDayColumn = 0;
  c.panKind = 0;
  c.mailIconVisible = c.mailImage = c.mailState = c.spare1 = 0;
  c.mailAlpha = c.mailIconAlpha = c.mailSlide = 0;
  c.speakerPlate = 0;

  // Choices.
  for (auto& text : c.choiceTexts) text.reset();
  std::memset(c.choiceTargets, 0, sizeof(c.choiceTargets));
  std::memset(c.choiceLengths, 0, sizeof(c.choiceLengths));
  c.choiceGroup = c.choiceCount = c.selectedIndex = c.hoverIndex = 0;
  c.topicWork = 0;
  c.selectPhase = c.choiceVisible = 0;

  // Map.
  c.mapFlag = c.mapVisible = c.mapPhase = c.mapNumber = 0;
  c.mapAlpha = 0;
  c.mapSelected = c.mapHover = 0;
  std::memset(c.mapCharacters, 0, sizeof(c.mapCharacters));
  // These layers belong to the scene, unlike the window parts, and are destroyed rather than
  // hidden.
  DestroyLayerSlot(c.spareLayer);
  DestroyLayerSlot(c.mapIconsLayer);
  DestroyLayerSlot(c.topicBaseLayer);
  DestroyLayerSlot(c.topicIconsLayer);

  // Topics.
  c.topicAlpha = 0;
  c.topicFlag = c.topicsVisible = 0;
  std::memset(c.topicMarks, 0, sizeof(c.topicMarks));
  c.topicRound = 0;

  // Background and sprites.
  DestroyLayerSlot(c.backgroundLayer);
  // The loop variable is a reference to the pointer, so the array entry itself becomes null.
  for (Layer*& sprite : c.spriteLayers) DestroyLayerSlot(sprite);

  // Eye-catches.
  c.eyeCatch = EyeCatchState{};
  for (Layer*& layer : c.eyeCatchLayers) DestroyLayerSlot(layer);

  // The music and the voice: channels stopped and freed, names cleared.
  StopAndDeleteSoundChannel(&BgmChannel);
  std::memset(c.bgmName, 0, sizeof(c.bgmName));
  StopAndDeleteSoundChannel(&VoiceChannel);
  std::memset(c.voiceName, 0, sizeof(c.voiceName));

  c.speakerPlate = 0;
  c.speakerName.reset();

  // The text layer is kept for the next scene; only its contents are removed.
  if (Layer* text = c.textLayer) text->Invoke(text, u"TextClear", 0, 0);

  // The two scenario sound effects likewise.
  for (SoundChannel*& channel : ScenarioSeChannels) StopAndDeleteSoundChannel(&channel);
  std::memset(c.seNames, 0, sizeof(c.seNames));

  // Sprite motion and effect positions of the ten slots, and the game
  // context's effect entries; its sprite placement stays.
  c.spriteMotion = SpriteMotionState{};
  std::memset(c.effectState, 0, sizeof(c.effectState));
  if (game != nullptr) ClearEffectEntries(game);

  // Chat posts, message image and flash.
  for (Layer*& post : c.chatPostLayers) DestroyLayerSlot(post);
  std::memset(c.chatIcons, 0, sizeof(c.chatIcons));
  c.chatPhase = 0;
  c.messageImagePhase = 0;
  c.messageImageAlpha = c.messageImageSlide = 0;
  DestroyLayerSlot(c.messageImageBaseLayer);
  DestroyLayerSlot(c.messageImageLayer);
  DestroyLayerSlot(c.flashLayer);

  // The history: backlog, chat log, names and variables.
  if (game != nullptr) ClearHistory(game);
}

void ResetScenarioContext(ScenarioContext* context) { ResetScene(nullptr, context); }

// The record is passed by value, so the caller's pointer is not cleared and must not be used
// afterwards.
void DestroyScenarioContext(ScenarioContext* context) {
  if (context == nullptr) return;
  ScenarioContext& c = *context;
  for (auto& text : c.choiceTexts) text.reset();
  // These three point into scriptBuffer without owning it, so they are nulled before the buffer is
  // freed.
  c.scriptBase = c.commandPointer = c.resumePoint = nullptr;
  c.scriptBuffer.reset();
  c.messageBuffer.reset();

  DestroyLayerSlot(c.backgroundLayer);
  DestroyLayerSlot(c.panLayer);
  // The list holds the addresses of the fields. A list of the pointers themselves would have only
  // copies nulled.
  for (Layer** part : {&c.windowLayer, &c.nameWindowLayer, &c.namePlateLayer, &c.windowMenuLayer,
                       &c.timeBaseLayer, &c.timeZoneLayer, &c.dayLayer, &c.placeLayer,
                       &c.clickWaitLayer, &c.telBaseLayer, &c.mailLayer, &c.telPartsLayer})
    DestroyLayerSlot(*part);
  // This layer was given the address of messageFont, so it goes while the record still exists.
  DestroyLayerSlot(c.textLayer);
  DestroyLayerSlot(c.choicePanelLayer);
  DestroyLayerSlot(c.spareLayer);
  DestroyLayerSlot(c.mapIconsLayer);
  DestroyLayerSlot(c.topicBaseLayer);
  DestroyLayerSlot(c.topicIconsLayer);
  DestroyLayerSlot(c.effectSheetLayer);
  for (Layer*& layer : c.choiceTextLayers) DestroyLayerSlot(layer);
  for (Layer*& layer : c.eyeCatchLayers) DestroyLayerSlot(layer);
  for (Layer*& layer : c.chatPostLayers) DestroyLayerSlot(layer);
  DestroyLayerSlot(c.messageImageBaseLayer);
  DestroyLayerSlot(c.messageImageLayer);
  for (Layer*& layer : c.spriteLayers) DestroyLayerSlot(layer);
  // Goes further than the reset: button sounds and screen voices are also stopped, because all the
  // channels are global.
  DeleteAllSoundChannels();
  DestroyLayerSlot(c.flashLayer);
  c.speakerName.reset();
  // Deleting the record alone would not destroy its layers, since they are raw pointers; that is
  // why each is released above.
  delete context;
}
