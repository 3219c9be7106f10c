// The chat screen (see Chat.h): its two commands, the opening (mode 18),
// the post display of mode 3 in chat mode, and the post column's layout.
#include "story/Chat.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <velmoria/Layers.h>
#include <velmoria/Transition.h>

#include "core/GameContext.h"
#include "core/Input.h"
#include "core/LayerRules.h"
#include "core/ScreenPattern.h"
#include "story/Message.h"
#include "core/ModeNumbers.h"
#include "scenario/Scenario.h"
#include "scenario/ScenarioContext.h"
#include "story/SceneDraw.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "story/WindowMenu.h"

namespace {

constexpr char kChatBackground[] = "chat.bmp";
constexpr int kPictureCount = 5;  // sprite layers 0-4 hold the screen's pictures
constexpr int kPubSprite = 3;
constexpr int kPubPictures = 7;
constexpr const char* kPictureFormats[kPictureCount] = {
    "handlename.bmp", "news%03d.bmp", "tpic%03d.bmp", "pub%03d.bmp", "comment%03d.png"};

constexpr int kPostLayers = 4;
constexpr int kPostWidth = 316;
constexpr int kPostHeight = 82;
constexpr int kPostX = 266;
constexpr int kPostSpacing = 86;
constexpr uint32_t kPostColor = 0x010101;
constexpr int32_t kPostLineBytes = 32;  // a line breaks once this many bytes are on it
constexpr int32_t kPostLineHeight = 18;
constexpr int32_t kScrollFloor = 3;     // the column never shows fewer than four posts

constexpr int kOpenTransitionMs = 1000;
constexpr uint32_t kBlinkStepMs = 200;

enum : uint8_t { kNewPost = 0, kShowPost = 1, kPostShown = 2 };

// The chat count as an index of the log: saves may hold any value.
int32_t LogCount(const GameContext* game) { return std::clamp<int32_t>(game->chatCount, 0, kChatLimit); }

uint32_t StepsLeft(int32_t percent) { return uint32_t(100 - std::clamp<int32_t>(percent, 0, 100)); }

// A picture name from a format and one number, in a 128-byte buffer.
void FormatPictureName(char (&out)[128], const char* format, unsigned number) {
  std::snprintf(out, sizeof out, format, number);
}

void ClearChatLog(GameContext* game) {
  game->chatCount = 0;
  std::memset(game->chatText, 0, sizeof game->chatText);
  std::memset(game->chatNames, 0, sizeof game->chatNames);
}

void ZeroPlacement(GameContext* game, int i) {
  game->spriteDstX[i] = game->spriteDstY[i] = game->spriteDstW[i] = game->spriteDstH[i] = 0;
  game->spriteSrcX[i] = game->spriteSrcY[i] = game->spriteSrcW[i] = game->spriteSrcH[i] = 0;
}

void DropSprites(GameContext* game, ScenarioContext* s) {
  std::memset(game->spriteNames, 0, sizeof game->spriteNames);
  for (int i = 0; i < kSpriteCount; ++i) {
    DestroyLayerSlot(s->spriteLayers[i]);
    ZeroPlacement(game, i);
  }
}

// ---- The opening's screen ----

void BuildScreen(GameContext* game, ScenarioContext* s) {
  s->windowVisible = s->pendingWindowVisible;
  s->timePanelVisible = s->pendingTimePanelVisible;

  std::memset(game->backgroundName, 0, sizeof game->backgroundName);
  std::memcpy(game->backgroundName, kChatBackground, sizeof kChatBackground);
  DestroyLayerSlot(s->backgroundLayer);
  s->backgroundLayer = CreatePictureLayer((std::string("bgimage/") + kChatBackground).c_str());

  DropSprites(game, s);
  for (int i = 0; i < kPictureCount; ++i) {
    unsigned number = s->chatPhase;
    if (i == kPubSprite) number = (uint32_t(timeGetTime()) * uint32_t(std::rand())) % kPubPictures + 1;
    char name[128];
    FormatPictureName(name, kPictureFormats[i], number);
    std::memcpy(game->spriteNames[i], name, strnlen(name, sizeof name - 1));
    s->spriteLayers[i] = CreatePictureLayer((std::string("fgimage/") + name).c_str());
  }

  game->chatMode = 1;
  s->colorBackground = 0;
  s->backgroundColor = 0;
}

bool OpeningCut(const ScenarioContext* s) {
  const LatchedInput& in = Latched();
  return in.left != 0 || in.control != 0 || Settings.shortFades != 0 || in.wheel < 0 || IsSkipActive(s);
}

// ---- Posts ----

// Lays the post's text out from the layer's top left: two-byte characters
// as one, "＄" breaks the line, a full line breaks after a following
// character that may not begin a line. Nothing past the readable text.
void LayOutPost(Layer* layer, const char (&field)[kTextField]) {
  const char* text = field;
  const int32_t length = MessageTextLength(text, kTextField);
  TextPen pen{0, 0};
  int32_t index = 0;
  int32_t column = 0;
  const auto draw = [&](int bytes) {
    char one[3] = {};
    std::memcpy(one, text + index, size_t(bytes));
    DrawTextAt(one, &pen, layer, kPostColor, pen.x, pen.y);
    index += bytes;
    column += bytes;
  };
  const auto lineBreak = [&] {
    pen.x = 0;
    pen.y += kPostLineHeight;
    column = 0;
  };
  while (index < length) {
    draw(CharacterBytes(uint8_t(text[index])));
    if (WideCharacterAt(text, length, index) == kLineBreakMark) {
      index += 2;
      lineBreak();
    } else if (column >= kPostLineBytes) {
      if (IsLineEndCharacter(WideCharacterAt(text, length, index))) draw(2);
      lineBreak();
    }
  }
}

void FinishPost(GameContext* game, ScenarioContext* s) {
  MarkMessageRead(s);
  s->speakerName.reset();
  s->speakerPlate = 0;
  s->messagePhase = kNewPost;
  s->clickWaitFrame = 0;
  const int32_t count = LogCount(game);
  s->chatTime = count;
  game->chatCount = std::min(count + 1, kChatLimit);
  game->mode = kModeScenario;
}

void StartPost(GameContext* game, ScenarioContext* s, const char* text) {
  const int32_t length = MessageTextLength(text, kTextField);
  if (TakeSpeakerLine(s, text, length)) {
    s->messagePhase = kNewPost;
    game->mode = kModeScenario;
    return;
  }
  const char* speaker = s->speakerName.get();
  s->speakerPlate = PosterIconOf(speaker, speaker != nullptr ? kTextField : 0);
  s->messageColumn = s->messageIndex = s->penX = s->penY = 0;
  s->textColor = kPostColor;
  s->messageLength = MessageTextLength(game->chatText[LogCount(game)], kTextField);
  s->clickWaitFrame = 0;
  s->messageAux = 0;
  s->messagePhase = kShowPost;
}

void ShowPost(GameContext* game, ScenarioContext* s, DWORD now) {
  s->messageTime = s->messageShownTime = now;
  s->chatIcons[0] = s->speakerPlate;
  s->chatTime = LogCount(game);
  RedrawChatLog(game, s, s->chatTime);
  s->messagePhase = kPostShown;
}

// The wheel away from the player scrolls back, never below the fourth post;
// towards the player it runs forward a post a frame to the newest.
void Scroll(GameContext* game, ScenarioContext* s, int32_t wheel) {
  const int32_t count = LogCount(game);
  if (count <= kScrollFloor) {
    ClearInput();  // nothing to scroll: the turn is used up here
    return;
  }
  s->chatTime = std::clamp<int32_t>(s->chatTime, 0, count);
  if (wheel > 0) {
    s->chatTime = std::max(s->chatTime - 1, kScrollFloor);
    RedrawChatLog(game, s, s->chatTime);
    ClearInput();
  } else if (s->chatTime < count) {
    ++s->chatTime;
  } else {
    RedrawChatLog(game, s, s->chatTime);
    ClearInput();
  }
}

void WaitForPlayer(GameContext* game, ScenarioContext* s, DWORD now) {
  if (s->autoMode != 0) {
    // Auto mode goes by the clock alone: a playing voice is not waited for.
    if (uint32_t(now - s->messageShownTime) > StepsLeft(Settings.autoSpeed) * 30u) {
      ClearInput();
      FinishPost(game, s);
    }
    return;
  }
  DrawClickWaitIcon(s);
  if (uint32_t(now - s->messageTime) > kBlinkStepMs) {
    s->clickWaitFrame = uint8_t((s->clickWaitFrame + 1) % 4);
    s->messageTime = now;
  }
  const LatchedInput& in = Latched();
  if (in.left != 0 || in.control != 0 || IsSkipActive(s)) {
    ClearInput();
    FinishPost(game, s);
  } else if (in.wheel != 0) {
    Scroll(game, s, in.wheel);
  }
}

}  // namespace

// Handles of the posters of the sample story; the picture "handlename.bmp"
// holds their icons in this order, and a fourteenth for anyone else.
const char* const PosterNameTable[kPosterNameCount] = {
    "\x96\xA9" "_minato",                                   // 湊_minato
    "\x82\xE4\x82\xA2",                                     // ゆい
    "kei_k",
    "\x82\xE8\x82\xF1",                                     // りん
    "Takumi",
    "\x88\xA8",                                             // 葵
    "\x89" "w" "\x91" "O" "\x83j\x83\x85\x81" "[" "\x83X",  // 駅前ニュース
    "\x93" "X" "\x92\xB7",                                  // 店長
    "\x82\xDD\x82\xA9",                                     // みか
    "\x83" "n" "\x83\x8B",                                  // ハル
    "sora",
    "\x97" "[" "\x93\xE2",                                  // 夕凪
    "\x82\xCB\x82\xB1",                                     // ねこ
};

uint8_t PosterIconOf(const char* name, size_t limit) {
  if (name == nullptr || limit == 0 || name[0] == 0) return 0;
  char bounded[kTextField + 1] = {};
  std::memcpy(bounded, name, strnlen(name, std::min<size_t>(limit, kTextField)));
  for (int row = 0; row < kPosterNameCount; ++row)
    if (SameName(bounded, PosterNameTable[row])) return uint8_t(row + 1);
  return kUnknownPosterIcon;
}

bool RestoreChatTextLayer(ScenarioContext* scenario) {
  for (int k = 0; k < kPostLayers; ++k) {
    Layer*& post = scenario->chatPostLayers[k];
    DestroyLayerSlot(post);
    post = CreateFontLayer(0, 0, kPostWidth, kPostHeight);
    if (post == nullptr) continue;
    FillRectLayer(post, nullptr, 0);
    post->SetPosition(post, kPostX, kPostSpacing * k);
    post->Invoke(post, u"SetFont", reinterpret_cast<intptr_t>(&scenario->nameFont), 0);
  }
  scenario->messagePhase = kPostShown;
  return true;
}

void RedrawChatLog(GameContext* game, ScenarioContext* scenario, int32_t newest) {
  for (Layer* post : scenario->chatPostLayers) ClearMessageText(post);
  std::memset(scenario->chatIcons, 0, sizeof scenario->chatIcons);
  newest = std::clamp<int32_t>(newest, -1, kChatLimit);
  int k = 0;
  for (int32_t a = newest; a >= 0 && a > newest - kPostLayers; --a) {
    if (game->chatNames[a][0] != 0) {
      scenario->chatIcons[k] = PosterIconOf(game->chatNames[a], kTextField);
      scenario->speakerPlate = scenario->chatIcons[k];
    }
    if (game->chatText[a][0] != 0) {
      LayOutPost(scenario->chatPostLayers[k], game->chatText[a]);
      ++k;
    }
  }
}

void OpChatOn(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
              uint32_t) {
  scenario->chatPhase = command.b;
  ClearChatLog(game);
  scenario->chatTime = 0;
  RestoreChatTextLayer(scenario);
  scenario->transitionStep = 0;
  scenario->messagePhase = kNewPost;
  scenario->pendingWindowVisible = 0;
  scenario->pendingTimePanelVisible = 0;
  AdvanceScenario(scenario, next);
  game->mode = kModeChatOpen;
}

void OpChatOff(GameContext* game, ScenarioContext* scenario, const ScenarioCommand&, uint32_t next, uint32_t) {
  game->chatMode = 0;
  ClearChatLog(game);
  scenario->chatTime = 0;
  for (Layer*& post : scenario->chatPostLayers) DestroyLayerSlot(post);
  std::memset(scenario->chatIcons, 0, sizeof scenario->chatIcons);
  DropSprites(game, scenario);
  scenario->pendingWindowVisible = 1;
  scenario->pendingTimePanelVisible = 1;
  ContinueScenario(game, scenario, next);
}

void UpdateChatOpen(GameContext* game, ScenarioContext* scenario) {
  switch (scenario->transitionStep) {
    case 0:
      SetTransitionType(0);
      BeginTransition(kOpenTransitionMs);
      scenario->stepStartTime = timeGetTime();
      scenario->transitionStep = 1;
      return;
    case 1:
      BuildScreen(game, scenario);
      scenario->transitionStep = 2;
      return;
    case 2:
      // The screen is drawn in this frame, before the next update.
      scenario->transitionStep = 3;
      return;
    case 3: {
      if (OpeningCut(scenario)) {
        ClearInput();
        EndTransition();
      }
      const uint32_t elapsed = uint32_t(timeGetTime() - scenario->stepStartTime);
      const bool overdue = uint64_t(elapsed) >= uint64_t(kOpenTransitionMs) + kTransitionGraceMs;
      if (overdue) EndTransition();
      if (WaitTransition() != 0 || overdue) {
        scenario->transitionStep = 0;
        game->mode = kModeScenario;
      }
      return;
    }
    default:
      // A step the opening never sets begins it again.
      scenario->transitionStep = 0;
      return;
  }
}

void UpdateChatMessage(GameContext* game, ScenarioContext* s, const char* text) {
  const LatchedInput& in = Latched();
  const DWORD now = timeGetTime();

  // Unread posts stop skip, and holding Control over one pauses it.
  if (Settings.skipUnread == 0) {
    const bool read = IsMessageRead(s);
    if (s->skipMode != 0 && !read) s->skipMode = 0;
    if (in.control != 0 && !read) {
      ClearInput();
      return;
    }
  }

  UpdateWindowMenu(game, s);
  if (game->mode != kModeMessage) return;  // a screen was opened: the post waits

  switch (s->messagePhase) {
    case kNewPost:
      StartPost(game, s, text != nullptr ? text : "");
      break;
    case kShowPost:
      ShowPost(game, s, now);
      break;
    case kPostShown:
      WaitForPlayer(game, s, now);
      break;
    default:
      // A phase of the message window (from a save or a mode switch): the
      // post is shown again.
      s->messagePhase = kShowPost;
      break;
  }
}
