// The choice screen (see Choice.h): its commands, the mode-7 step and the
// sparkles.
#include "story/Choice.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <velmoria/Layers.h>

#include "core/GameContext.h"
#include "core/Input.h"
#include "core/LayerRules.h"
#include "story/Message.h"
#include "core/ModeNumbers.h"
#include "scenario/Scenario.h"
#include "scenario/ScenarioContext.h"
#include "core/Settings.h"
#include "scenario/SoundChannel.h"
#include "core/Text.h"
#include "story/WindowMenu.h"

// Runs the choice screen from the commands that fill it to the jump it ends in. OpClearChoices
// empties the slots, OpAddChoice fills them one by one, and OpShowChoices checks them and switches
// the game to kModeChoice. From then on UpdateChoice runs one selectPhase step per call: build,
// show, input, flash, result. The result moves the script to the chosen target and hands the game
// back to kModeScenario. The sparkle table is shared state, seeded when the hovered panel changes
// and stepped while a panel is hovered.
SparkleTable ChoiceSparkles;

namespace {

constexpr int kChoiceSlots = 3;
constexpr int kChoiceGroups = 128;  // rows of the choices-seen marks
constexpr int kOpShowChoices = 27;

// Each rectangle is 242 by 164 pixels (261 - 19 and 335 - 171), and none overlap, so a point hits
// one panel at most.
constexpr RECT kPanelRects[kChoiceSlots] = {
    {19, 171, 261, 335},
    {541, 171, 783, 335},
    {280, 254, 522, 418},
};
// The text layer of a panel: 242 x 26, 68 pixels below the panel's top.
constexpr int kTextLayerHeight = 26;
constexpr int kTextLayerTop = 68;
constexpr uint32_t kNewChoiceColor = 0xFFFFFF;
constexpr uint32_t kSeenChoiceColor = 0x7F7F7F;

constexpr char kHoverSound[] = "se102";
constexpr char kClickSound[] = "se01";

constexpr uint32_t kFlashStepMs = 100;
constexpr uint8_t kFlashSteps = 8;
constexpr uint32_t kSparkleStepMs = 60;

// The backlog line of a choice: "※　" + the text + "　※".
constexpr char kLineOpen[] = "\x81\xA6\x81\x40";
constexpr char kLineClose[] = "\x81\x40\x81\xA6";

// The phases run in this order, except that a result without a valid panel goes back to kInput.
enum : uint8_t { kBuild = 0, kShow = 1, kInput = 2, kFlash = 3, kResult = 4 };

// Caps the stored count so that loops over the three-element arrays stay inside them whatever the
// context holds.
int Count(const ScenarioContext* s) { return std::min<int>(s->choiceCount, kChoiceSlots); }

// The end is exclusive: in a file of 1000 bytes, target 999 passes and 1000 is refused.
bool InsideFile(const ScenarioContext* s, int32_t target) {
  return target >= 0 && static_cast<uint32_t>(target) < LoadedScenarioSize(s);
}

// ---- Sparkles ----

// time x rand() x factor, as an unsigned 32-bit product (it wraps).
uint32_t Product(uint32_t factor) {
  return static_cast<uint32_t>(timeGetTime()) * static_cast<uint32_t>(std::rand()) * factor;
}

// Size, drift and speed, each from a fresh product.
void SeedShape(Sparkle& s, uint32_t k) {
  // The ranges are size 5 to 10, drift -8 to 7 and speed 1 to 3 degrees a step.
  s.size = static_cast<uint16_t>(Product(k) % 6 + 5);
  s.drift = static_cast<int16_t>(static_cast<int32_t>(Product(k) & 15) - 8);
  s.speed = static_cast<uint16_t>(Product(k) % 3 + 1);
}

void SeedSparkles(uint32_t now) {
  // Counts from 1 because k is a factor of each product; a factor of 0 would give that sparkle the
  // lowest value of every range.
  for (uint32_t k = 1; k <= kSparkleCount; ++k) {
    Sparkle& s = ChoiceSparkles.sparkles[k - 1];
    s.x = static_cast<uint16_t>(Product(k) % 160);
    // Lives start spread over 0 to 99, so the sparkles do not all expire on the same step.
    s.life = static_cast<int16_t>(Product(k) % 100);
    SeedShape(s, k);
    s.angle = static_cast<int32_t>(Product(k) % 90);
  }
  ChoiceSparkles.updateTime = now;
}

void StepSparkles(uint32_t now) {
  for (uint32_t k = 1; k <= kSparkleCount; ++k) {
    Sparkle& s = ChoiceSparkles.sparkles[k - 1];
    --s.life;
    s.angle += s.speed;
    // Keeps the angle within 0 to 179 (179 + 3 becomes 0), where the sine is not negative, so a
    // sparkle swings only to the side its drift points to.
    if (s.angle >= 180) s.angle = 0;
    if (s.life <= 0) {
      s.x = static_cast<uint16_t>(Product(1) % 160);
      s.life = 100;
      SeedShape(s, k);
      s.angle = 0;
    }
  }
  ChoiceSparkles.updateTime = now;
}

// ---- Build ----

void DestroyTextLayers(ScenarioContext* s) {
  for (Layer*& layer : s->choiceTextLayers) DestroyLayerSlot(layer);
}

// 24-pixel characters centred on the 242-pixel layer.
int TextStartX(int32_t length) {
  // Length is in bytes, two to a character, so every four bytes move the start 24 pixels left.
  // Twelve bytes are six characters, 144 pixels wide: 121 - 72 = 49, which leaves 49 on the right
  // too. Ten bytes are five characters: the odd one straddles the centre, hence 109 - 48 = 61.
  const int32_t steps = (length / 4) * 24;
  return length % 4 == 0 ? 121 - steps : 109 - steps;
}

Layer* MakeTextLayer(ScenarioContext* s, const RECT& panel) {
  Layer* layer = CreateFontLayer(0, 0, kChoicePanelWidth, kTextLayerHeight);
  if (layer == nullptr) return nullptr;
  FillRectLayer(layer, nullptr, 0);
  layer->SetPosition(layer, panel.left, panel.top + kTextLayerTop);
  // Stays hidden while the texts are drawn; Show reveals the panel and all text layers in one
  // step.
  layer->SetVisible(layer, 0);
  layer->Invoke(layer, u"SetFont", reinterpret_cast<intptr_t>(&s->messageFont), 0);
  return layer;
}

// The choice's text, one character at a time; the text ends at its length,
// at a zero byte or at a lead byte without its trail byte.
void DrawChoiceText(const ScenarioContext* s, int index) {
  Layer* layer = s->choiceTextLayers[index];
  const char* text = s->choiceTexts[index].get();
  if (layer == nullptr || text == nullptr) return;
  // The group is tested before it indexes the marks, and one outside them counts as not yet seen.
  const bool seen = s->choiceGroup < kChoiceGroups && Settings.choiceSeen[s->choiceGroup][index] != 0;
  const uint32_t color = seen ? kSeenChoiceColor : kNewChoiceColor;
  const int32_t readable = MessageTextLength(text, s->choiceLengths[index]);
  TextPen pen = {TextStartX(s->choiceLengths[index]), 0};
  for (int32_t at = 0; at < readable;) {
    const int bytes = CharacterBytes(static_cast<uint8_t>(text[at]));
    char one[3] = {};
    std::memcpy(one, text + at, static_cast<size_t>(bytes));
    DrawTextAt(one, &pen, layer, color, pen.x, pen.y);
    at += bytes;
  }
}

void Build(ScenarioContext* s) {
  // Layers left from an earlier build go first, since the phase can return to kBuild while they
  // still exist.
  DestroyTextLayers(s);
  std::memcpy(s->choiceRects, kPanelRects, sizeof kPanelRects);
  for (int j = 0; j < Count(s); ++j) s->choiceTextLayers[j] = MakeTextLayer(s, s->choiceRects[j]);
  for (int j = 0; j < Count(s); ++j) DrawChoiceText(s, j);
  // Both indices count panels from 1, and 0 means no panel.
  s->hoverIndex = s->selectedIndex = 0;
  s->selectPhase = kShow;
}

void Show(ScenarioContext* s) {
  if (Layer* panel = s->choicePanelLayer) panel->SetVisible(panel, 1);
  for (Layer* layer : s->choiceTextLayers)
    if (layer != nullptr) layer->SetVisible(layer, 1);
  s->choiceVisible = 1;
  s->selectPhase = kInput;
}

// ---- Input ----

// The message window first, as the message display handles it; true when
// the choices may take this frame's input.
bool HandleWindow(GameContext* game, ScenarioContext* s) {
  const LatchedInput& in = Latched();
  if (s->overlaysVisible == 0) {
    // The input that brings the window back is used up here, so the same click cannot also pick a
    // choice.
    if (in.left != 0 || in.right != 0 || in.wheel < 0) {
      ClearInput();
      s->overlaysVisible = 1;
    }
    return false;
  }
  if (in.right != 0) {
    ClearInput();
    s->overlaysVisible = 0;
    return false;
  }
  UpdateWindowMenu(game, s);
  // The menu may have changed the mode or hidden the window during the call, so both are tested
  // again afterwards.
  return game->mode == kModeChoice && s->overlaysVisible != 0;
}

uint8_t HitPanel(const ScenarioContext* s, int x, int y) {
  for (int j = 0; j < Count(s); ++j)
    if (PtInRect(&s->choiceRects[j], POINT{x, y})) return static_cast<uint8_t>(j + 1);
  return 0;
}

void TakeInput(GameContext* game, ScenarioContext* s, uint32_t now) {
  if (!HandleWindow(game, s)) return;
  const LatchedInput& in = Latched();
  // Keeps the previous frame's panel, so the hover sound plays once on entering a panel and not on
  // every frame over it.
  s->selectedIndex = s->hoverIndex;
  s->hoverIndex = HitPanel(s, in.x, in.y);
  const bool changed = s->hoverIndex != s->selectedIndex;
  if (changed && s->hoverIndex != 0)
    StartSoundChannel(&SystemSeChannel, SoundFolder::Se, kHoverSound, 0, Settings.seVolume);
  if (s->hoverIndex != 0 && in.left != 0) {
    StartSoundChannel(&SystemSeChannel, SoundFolder::Se, kClickSound, 0, Settings.seVolume);
    ClearInput();
    s->blinkCounter = 0;
    s->messageTime = now;
    // Flash leaves hoverIndex alone, so it still names the clicked panel when Result reads it.
    s->selectPhase = kFlash;
  }
  // Seeding sets updateTime to now, so the step below cannot also run in this frame.
  if (changed) SeedSparkles(now);
  // The unsigned difference stays right when the millisecond timer wraps around to zero.
  if (s->hoverIndex != 0 && static_cast<uint32_t>(now - ChoiceSparkles.updateTime) > kSparkleStepMs)
    StepSparkles(now);
}

// ---- Flash and result ----

void Flash(ScenarioContext* s, uint32_t now) {
  s->choiceVisible = 2;
  if (static_cast<uint32_t>(now - s->messageTime) > kFlashStepMs) {
    ++s->blinkCounter;
    s->messageTime = now;
  }
  // The counter starts at 0 and must pass 8, so the full flash takes nine steps of over 100 ms
  // each, at least 900 ms. Control or the short-fades setting ends it on the first call.
  if (s->blinkCounter > kFlashSteps || Latched().control != 0 || Settings.shortFades != 0) {
    ClearInput();
    s->choiceVisible = 1;
    s->selectPhase = kResult;
  }
}

// The backlog entry of the chosen text, without speaker or voice; the line
// is cut at a character to fit its field with the terminator.
void WriteChoiceLine(GameContext* game, const ScenarioContext* s, int index) {
  const char* text = s->choiceTexts[index].get();
  const int32_t readable = MessageTextLength(text, s->choiceLengths[index]);
  std::string line = kLineOpen;
  if (readable > 0) line.append(text, static_cast<size_t>(readable));
  line += kLineClose;
  // Walks whole characters so that the cut never splits a two-byte one. With a long text it is the
  // closing mark, at the end, that is lost first.
  size_t cut = 0;
  while (cut < line.size()) {
    const size_t bytes = static_cast<size_t>(CharacterBytes(static_cast<uint8_t>(line[cut])));
    if (cut + bytes > kTextField - 1) break;
    cut += bytes;
  }
  line.resize(cut);
  WriteBacklogEntry(game, s, line.c_str(), line.size() + 1);
  // WriteBacklogEntry leaves backlogCount at the slot it filled, also when a full log was moved
  // down. The speaker and voice it copied from the scenario are blanked there, and the count is
  // raised last, because afterwards it may no longer name this entry.
  const int32_t entry = game->backlogCount;  // where the entry went
  std::memset(game->backlogSpeaker[entry], 0, kTextField);
  std::memset(game->backlogVoice[entry], 0, kTextField);
  RaiseBacklogCount(game);
}

void Result(GameContext* game, ScenarioContext* s) {
  StopAndDeleteSoundChannel(&SystemSeChannel);
  const int index = s->hoverIndex - 1;
  if (index < 0 || index >= Count(s)) {  // nothing chosen: back to the input
    s->choiceVisible = 1;
    s->selectPhase = kInput;
    return;
  }
  const int32_t target = s->choiceTargets[index];
  // Tested before the pointer is formed and before anything is marked or logged, so a refused
  // target leaves the seen marks and backlog as they were.
  if (!InsideFile(s, target)) {
    FailScenarioCommand(game, s, "Choice target outside the scenario file", kOpShowChoices,
                        static_cast<uint32_t>(target));
    return;
  }
  s->commandPointer = s->resumePoint = s->scriptBase + target;
  if (s->choiceGroup < kChoiceGroups) Settings.choiceSeen[s->choiceGroup][index] = 1;
  WriteChoiceLine(game, s, index);
  DestroyTextLayers(s);
  if (Layer* panel = s->choicePanelLayer) panel->SetVisible(panel, 0);
  SaveConfig();
  s->choiceVisible = 0;
  // OpShowChoices does not set the phase, so the next screen relies on this reset to begin with a
  // build.
  s->selectPhase = kBuild;
  game->mode = kModeScenario;
}

}  // namespace

int SparkleX(const Sparkle& s, int left) {
  // The swing is cut towards zero: drift 7 at 30 degrees gives 3, drift -7 gives -3. With left 19
  // and x 100 the first lands at 19 + 38 + 100 + 3 = 160. The sum is 64-bit so that the clamp acts
  // before it is narrowed.
  const double swing = std::trunc(std::sin(s.angle * 3.14159265358979323846 / 180.0) * s.drift);
  return static_cast<int>(std::clamp<int64_t>(int64_t(left) + 38 + s.x + static_cast<int64_t>(swing), INT32_MIN,
                                              INT32_MAX));
}

int SparkleY(const Sparkle& s, int top) {
  // Life doubles as the height: a renewed sparkle starts 128 pixels below the panel's top and
  // rises one pixel a step as its life runs down.
  return static_cast<int>(std::clamp<int64_t>(int64_t(top) + 28 + s.life, INT32_MIN, INT32_MAX));
}

void OpClearChoices(GameContext* game, ScenarioContext* scenario, const ScenarioCommand&, uint32_t next,
                    uint32_t offset) {
  // Set from this command's offset rather than next, so a resume from here goes through the
  // clearing and adding again.
  scenario->resumePoint = scenario->scriptBase + offset;
  for (auto& text : scenario->choiceTexts) text.reset();
  std::memset(scenario->choiceTargets, 0, sizeof scenario->choiceTargets);
  std::memset(scenario->choiceLengths, 0, sizeof scenario->choiceLengths);
  scenario->choiceCount = 0;
  scenario->selectPhase = kBuild;
  ContinueScenario(game, scenario, next);
}

void OpAddChoice(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t next,
                 uint32_t offset) {
  const int count = scenario->choiceCount;
  if (count >= kChoiceSlots)
    return FailScenarioCommand(game, scenario, "More than three choices", c.opcode, offset);
  if (!InsideFile(scenario, c.d1))
    return FailScenarioCommand(game, scenario, "Choice target outside the scenario file", c.opcode, offset);
  // One byte more than the text, left zero, ends the copy; choiceLengths keeps the length without
  // it.
  auto text = std::make_unique<char[]>(size_t(c.a) + 1);
  std::memset(text.get(), 0, size_t(c.a) + 1);
  std::memcpy(text.get(), ScenarioCommandText(scenario, c, offset), c.a);
  scenario->choiceTexts[count] = std::move(text);
  scenario->choiceTargets[count] = c.d1;
  scenario->choiceLengths[count] = c.a;
  // Raised only after the slot is filled, and the checks above return before any slot is touched,
  // so a refused command adds nothing.
  scenario->choiceCount = static_cast<uint8_t>(count + 1);
  ContinueScenario(game, scenario, next);
}

void OpShowChoices(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t next,
                   uint32_t offset) {
  if (scenario->choiceCount == 0)
    return FailScenarioCommand(game, scenario, "Choice screen without choices", c.opcode, offset);
  if (c.a >= kChoiceGroups)
    return FailScenarioCommand(game, scenario, "Choice group out of range", c.opcode, offset);
  // A chained file may have replaced the one the choices were added from.
  for (int j = 0; j < Count(scenario); ++j)
    if (!InsideFile(scenario, scenario->choiceTargets[j]))
      return FailScenarioCommand(game, scenario, "Choice target outside the scenario file", c.opcode, offset);
  scenario->choiceGroup = c.a;
  AdvanceScenario(scenario, next);
  game->mode = kModeChoice;
}

void UpdateChoice(GameContext* game, ScenarioContext* scenario) {
  const uint32_t now = timeGetTime();
  switch (scenario->selectPhase) {
    case kBuild: Build(scenario); break;
    case kShow: Show(scenario); break;
    case kInput: TakeInput(game, scenario, now); break;
    case kFlash: Flash(scenario, now); break;
    case kResult: Result(game, scenario); break;
    // An unknown phase does nothing in this call and starts again from the build in the next.
    default: scenario->selectPhase = kBuild; break;
  }
}
