// The topic selection and what both selection screens share (see
// Selection.h).
#include <windows.h>

#include <cmath>
#include <cstring>

#include "core/GameContext.h"
#include "core/Input.h"
#include "core/LayerRules.h"
#include "story/Message.h"
#include "core/ModeNumbers.h"
#include "scenario/Scenario.h"
#include "scenario/ScenarioContext.h"
#include "story/Selection.h"
#include "core/Settings.h"
#include "scenario/SoundChannel.h"
#include "story/WindowMenu.h"

namespace {

// Runs the topic board as a small state machine and hands the pick to the scenario. The show
// command checks the round, stores it and switches the mode; from then on UpdateTopics runs the
// step named by selectPhase, from opening through fade, pick, blink and fade to the result. The
// picked number stays in hoverIndex until Result marks it as taken, records it in the backlog and
// copies it to topicFlag, which the jump command compares later. The dots, sounds, fade cut, blink
// start and result jump serve the map selection too.
constexpr int kTopicBlinkSteps = 8;  // the blink ends once the counter exceeds this

// Values of selectPhase, in the order a board passes through them; Result sets it back to kStart
// for the next board.
enum : uint8_t { kStart = 0, kFadeIn = 1, kPick = 2, kBlink = 3, kFadeOut = 4, kResult = 5 };

// PtInRect leaves out the right and bottom edges, so the first topic is hit for x 39 to 143 and y
// 154 to 258. Row n - 1 must stay in step with the name table and the marks.
constexpr RECT kTopicRects[kTopicCount] = {
    {39, 154, 144, 259},  {175, 154, 280, 259}, {315, 154, 420, 259}, {450, 154, 555, 259},
    {584, 154, 689, 259}, {109, 292, 214, 397}, {245, 292, 350, 397}, {385, 292, 490, 397},
    {520, 292, 625, 397}, {654, 292, 759, 397},
};

constexpr char kOpenMark[] = "\x81\xA6\x81\x40";   // "※　"
constexpr char kCloseMark[] = "\x81\x40\x81\xA6";  // "　※"

// Whole degrees of the quarter turn a 500 ms fade has reached after
// `elapsed` ms, held at 90. The product is 64-bit: a long pause never wraps
// it back to the start of the fade.
int FadeDegrees(uint32_t elapsed) {
  // 250 ms gives 250 x 90 / 500 = 45 degrees, so a fade in stands at alpha 180 and a fade out at
  // 74.
  const uint64_t degrees = uint64_t(elapsed) * 90u / kSelectionFadeMs;
  return degrees >= 90 ? 90 : static_cast<int>(degrees);
}

double Sine(int degrees) { return std::sin(degrees * 3.14159265358979323846 / 180.0); }

// The marks of the current round, or null when the round (which a save
// may hold) names none.
uint8_t* RoundMarks(ScenarioContext* s) {
  // topicRound counts from 0 here, while the show command names rounds from 1.
  return s->topicRound < kTopicRounds ? s->topicMarks[s->topicRound] : nullptr;
}

bool Taken(ScenarioContext* s, int topic) {
  const uint8_t* marks = RoundMarks(s);
  // Without a valid round no topic counts as taken, so the board can still be answered.
  return marks != nullptr && marks[topic - 1] != 0;
}

// "※　" + the topic's name + "　※", cut at a whole character so that it
// fits a backlog field with its terminator.
void BracketedName(const char* name, char (&line)[kTextField]) {
  std::memset(line, 0, sizeof line);
  size_t used = 0;
  auto append = [&](const char* text) {
    const size_t length = std::strlen(text);
    for (size_t i = 0; i < length;) {
      const size_t bytes = static_cast<size_t>(CharacterBytes(static_cast<uint8_t>(text[i])));
      // Stops before a character whose second byte is missing or that would use the last byte,
      // which stays zero as the terminator. 文化祭 with both marks takes 4 + 6 + 4 = 14 bytes.
      if (i + bytes > length || used + bytes > sizeof line - 1) return;
      std::memcpy(line + used, text + i, bytes);
      used += bytes;
      i += bytes;
    }
  };
  append(kOpenMark);
  append(name);
  append(kCloseMark);
}

// The picked topic in the backlog, with no speaker and no voice.
void RecordTopic(GameContext* game, const ScenarioContext* s, int topic) {
  char line[kTextField];
  BracketedName(TopicNameTable[topic - 1], line);
  WriteBacklogEntry(game, s, line, sizeof line);
  const int32_t entry = game->backlogCount;  // where the entry went
  // The speaker and voice must be cleared before the count is raised, because the count is still
  // the index of the entry just written.
  std::memset(game->backlogSpeaker[entry], 0, kTextField);
  std::memset(game->backlogVoice[entry], 0, kTextField);
  RaiseBacklogCount(game);
}

void Start(ScenarioContext* s, uint32_t now) {
  OpenTopicBoard(s);
  s->topicAlpha = 0;
  s->stepStartTime = now;
  s->selectPhase = kFadeIn;
}

void FadeIn(ScenarioContext* s, uint32_t now) {
  const int degrees = FadeDegrees(now - s->stepStartTime);
  s->topicAlpha = static_cast<int32_t>(255.0 * Sine(degrees));
  if (degrees < 90 && !SelectionFadeCut(s)) return;
  // Without this, the click that cut the fade could also pick the topic under the pointer on the
  // next frame.
  ClearInput();
  s->dotsFrame = 0;
  s->dotsTime = static_cast<int32_t>(now);
  // A cut fade stops at a partial alpha, so the full value is set here.
  s->topicAlpha = 255;
  s->selectPhase = kPick;
}

void Pick(GameContext* game, ScenarioContext* s, uint32_t now) {
  // The menu goes first because it clears the input when one of its buttons is clicked, so the
  // same click does not also pick a topic.
  UpdateWindowMenu(game, s);
  if (game->mode != kModeTopics) return;  // a screen was opened: the board waits
  const LatchedInput& in = Latched();
  // Keeps the previous frame's hover, so the hover sound plays on entering a topic and not on
  // every frame spent over it.
  s->selectedIndex = s->hoverIndex;
  int hovered = 0;
  for (int i = 0; i < kTopicCount; ++i) {
    if (PtInRect(&s->topicRects[i], POINT{in.x, in.y})) {
      hovered = Taken(s, i + 1) ? 0 : i + 1;
      break;
    }
  }
  s->hoverIndex = static_cast<uint8_t>(hovered);
  if (hovered != 0 && hovered != s->selectedIndex) PlaySelectionSound("se102");
  if (hovered != 0 && in.left != 0) {
    BeginPickBlink(s, now);
    s->selectPhase = kBlink;
  }
  StepWaitingDots(s, now);
}

void Blink(ScenarioContext* s, uint32_t now) {
  s->topicsVisible = 2;
  // The unsigned difference stays right when the millisecond timer wraps to 0.
  if (uint32_t(now - s->messageTime) > kBlinkStepMs) {
    ++s->blinkCounter;
    s->messageTime = now;
  }
  // The counter has to reach 9, each step taking more than 100 ms, so an uncut blink lasts over
  // 900 ms. Control or short fades end it early; a click or skipping does not.
  if (s->blinkCounter <= kTopicBlinkSteps && Latched().control == 0 && Settings.shortFades == 0) return;
  ClearInput();
  s->topicsVisible = 1;
  s->stepStartTime = now;
  s->selectPhase = kFadeOut;
}

void FadeOut(ScenarioContext* s, uint32_t now) {
  const int degrees = FadeDegrees(now - s->stepStartTime);
  s->topicAlpha = static_cast<int32_t>(255.0 - 255.0 * Sine(degrees));
  if (degrees < 90 && !SelectionFadeCut(s)) return;
  ClearInput();
  s->topicsVisible = 0;
  s->topicAlpha = 0;
  // The pick sound was started on this channel and is ended here if it is still playing.
  StopAndDeleteSoundChannel(&SystemSeChannel);
  s->selectPhase = kResult;
}

void Result(GameContext* game, ScenarioContext* s) {
  const int topic = s->hoverIndex;
  // The number indexes the marks and the names as topic - 1, so anything outside 1-10 gives result
  // 0, with no mark and no backlog entry.
  if (topic >= 1 && topic <= kTopicCount) {
    if (uint8_t* marks = RoundMarks(s)) marks[topic - 1] = 1;
    s->topicFlag = static_cast<uint8_t>(topic);
    RecordTopic(game, s, topic);
  } else {
    s->topicFlag = 0;
  }
  s->hoverIndex = s->selectedIndex = 0;
  // Shows the window and time panel that OpenTopicBoard hid, whatever their state was before the
  // board.
  s->windowVisible = 1;
  s->timePanelVisible = 1;
  DestroyLayerSlot(s->topicBaseLayer);
  DestroyLayerSlot(s->topicIconsLayer);
  s->selectPhase = kStart;
  game->mode = kModeScenario;
}

}  // namespace

const char* const TopicNameTable[kTopicCount] = {
    "\x95\xB6\x89\xBB\x8D\xD5",          // 文化祭
    "\x95\x94\x8A\x88",                  // 部活
    "\x8E\x8E\x8C\xB1",                  // 試験
    "\x8F\x43\x8A\x77\x97\xB7\x8D\x73",  // 修学旅行
    "\x95\xFA\x89\xDB\x8C\xE3",          // 放課後
    "\x90\x7D\x8F\x91\x8E\xBA",          // 図書室
    "\x91\xCC\x88\xE7\x8D\xD5",          // 体育祭
    "\x89\xAE\x8F\xE3",                  // 屋上
    "\x89\x5C\x98\x62",                  // 噂話
    "\x90\x69\x98\x48",                  // 進路
};

void SetTopicRects(ScenarioContext* s) { std::memcpy(s->topicRects, kTopicRects, sizeof kTopicRects); }

void OpenTopicBoard(ScenarioContext* s) {
  // Each slot is emptied before it takes a new picture, so opening the board again leaves no
  // earlier layer behind.
  DestroyLayerSlot(s->topicBaseLayer);
  s->topicBaseLayer = CreatePictureLayer("system/topics.bmp");
  DestroyLayerSlot(s->topicIconsLayer);
  s->topicIconsLayer = CreatePictureLayer("system/topics_p.png");
  SetTopicRects(s);
  s->topicFlag = 0;
  s->topicsVisible = 1;
  s->blinkCounter = 0;
  s->windowVisible = 0;
  s->timePanelVisible = 0;
  s->hoverIndex = s->selectedIndex = 0;
}

void StepWaitingDots(ScenarioContext* s, uint32_t now) {
  if (uint32_t(now - static_cast<uint32_t>(s->dotsTime)) <= kDotsStepMs) return;
  // Testing for 5 or more also brings an out-of-range frame back to 0.
  s->dotsFrame = s->dotsFrame >= 5 ? 0 : static_cast<uint8_t>(s->dotsFrame + 1);
  s->dotsTime = static_cast<int32_t>(now);
}

void PlaySelectionSound(const char* name) {
  StartSoundChannel(&SystemSeChannel, SoundFolder::Se, name, 0, Settings.seVolume);
}

bool SelectionFadeCut(const ScenarioContext* s) {
  const LatchedInput& in = Latched();
  return in.left != 0 || in.control != 0 || Settings.shortFades != 0 || IsSkipActive(s);
}

void BeginPickBlink(ScenarioContext* s, uint32_t now) {
  PlaySelectionSound("se01");
  ClearInput();
  s->blinkCounter = 0;
  // messageTime serves as the clock of the blink steps; the caller moves the phase on.
  s->messageTime = now;
}

void OpShowTopics(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t next,
                  uint32_t offset) {
  if (c.b < 1 || c.b > kTopicRounds)
    return FailScenarioCommand(game, scenario, "Topic round out of range", c.opcode, offset);
  const uint8_t* marks = scenario->topicMarks[c.b - 1];
  bool free = false;
  for (int i = 0; i < kTopicCount; ++i) free = free || marks[i] == 0;
  // With every topic taken nothing could be hovered, and the pick step would have no topic to
  // leave by.
  if (!free) return FailScenarioCommand(game, scenario, "Every topic of the round is taken", c.opcode, offset);
  scenario->selectPhase = kStart;
  scenario->topicRound = static_cast<uint8_t>(c.b - 1);
  AdvanceScenario(scenario, next);
  // Both the command pointer and the resume point are already past this command, so the scenario
  // goes on behind it once Result restores the mode.
  scenario->resumePoint = scenario->scriptBase + next;
  game->mode = kModeTopics;
}

void OpClearTopicMarks(GameContext* game, ScenarioContext* scenario, const ScenarioCommand&, uint32_t next,
                       uint32_t) {
  std::memset(scenario->topicMarks, 0, sizeof scenario->topicMarks);
  ContinueScenario(game, scenario, next);
}

void JumpOnSelectionResult(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, bool matches,
                           uint32_t next, uint32_t offset) {
  if (!matches) return ContinueScenario(game, scenario, next);
  // The target is tested only on a match; 0 is allowed, and an offset equal to the file size is
  // already outside.
  if (c.d1 < 0 || static_cast<uint32_t>(c.d1) >= LoadedScenarioSize(scenario))
    return FailScenarioCommand(game, scenario, "Jump target outside the scenario file", c.opcode, offset);
  ContinueScenario(game, scenario, static_cast<uint32_t>(c.d1));
}

void OpJumpIfTopicResult(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t next,
                         uint32_t offset) {
  // topicFlag is left as it is, so several of these commands in a row can test the same pick.
  JumpOnSelectionResult(game, scenario, c, scenario->topicFlag == c.b, next, offset);
}

void UpdateTopics(GameContext* game, ScenarioContext* scenario) {
  // One clock reading serves the whole step, so the end of one phase and the start of the next
  // share the same time.
  const uint32_t now = timeGetTime();
  switch (scenario->selectPhase) {
    case kStart: Start(scenario, now); break;
    case kFadeIn: FadeIn(scenario, now); break;
    case kPick: Pick(game, scenario, now); break;
    case kBlink: Blink(scenario, now); break;
    case kFadeOut: FadeOut(scenario, now); break;
    case kResult: Result(game, scenario); break;
    default: scenario->selectPhase = kStart; break;  // a state no step sets starts the board again
  }
}
