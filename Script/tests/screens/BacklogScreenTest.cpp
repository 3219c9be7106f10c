// The backlog screen on the recording fake engine and the virtual clock:
// the page it opens on and its scroll limits for short and long backlogs,
// the buttons and the wheel, the layout of messages, speaker names, choice
// lines, line breaks and ASCII, the voice icons and the replay of a voice
// by its speaker group, the way back, and backlogs from a damaged save
// (counts out of range, entries without a terminator, voice names leaving
// their folder).
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "screens/BacklogScreen.h"
#include "FakeEngine.h"
#include "core/LayerRules.h"
#include "story/Message.h"
#include "fixtures/ModuleTest.h"
#include "core/ScreenPattern.h"

namespace {

using List = std::vector<std::string>;

constexpr POINT kNowhere = {400, 20};
constexpr POINT kBackFour = {760, 360}, kBackOne = {760, 410}, kForwardOne = {760, 455},
                kForwardFour = {760, 510}, kClose = {760, 570};
int Count(const List& calls, const std::string& part) {
  int n = 0;
  for (const std::string& call : calls) n += call.find(part) != std::string::npos ? 1 : 0;
  return n;
}
POINT Icon(int row) { return POINT{140, 18 + 150 * row}; }

// Shift-JIS of two-byte characters.
std::string Sjis(std::initializer_list<uint16_t> characters) {
  std::string out;
  for (uint16_t c : characters) {
    out += char(c >> 8);
    out += char(c & 0xFF);
  }
  return out;
}
std::string Repeat(uint16_t c, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += Sjis({c});
  return out;
}
constexpr uint16_t kA = 0x82A0;      // あ
constexpr uint16_t kMaru = 0x8142;   // 。
constexpr uint16_t kKome = 0x81A6;   // ※
constexpr uint16_t kDollar = 0x8190; // ＄

class BacklogTest : public scenetest::ModuleTest {
 protected:
  void PutAssets() override {
    fakeengine::PutPicture(u"system/backlog_base.png", 800, 600);
    fakeengine::PutPicture(u"system/backlog_p.png", 140, 72);
    for (const char16_t* sound : {u"se/click.ogg", u"se/sys_c001.ogg"}) fakeengine::PutSound(sound, 200);
    for (const char16_t* voice : {u"voice/aoi0001.ogg", u"voice/KEI0002.ogg", u"voice/mob0001.ogg"})
      fakeengine::PutSound(voice, 1500);
  }
  void Configure() override {
    MoveTo(kNowhere);
    Settings.seVolume = 64;
    for (int g = 0; g < 5; ++g) Settings.voiceVolume[g] = 11 * (g + 1);
  }

  void Put(int index, const std::string& text, const std::string& speaker = "", const std::string& voice = "") {
    std::memcpy(game->backlogText[index], text.data(), std::min<size_t>(text.size(), kTextField));
    std::memcpy(game->backlogSpeaker[index], speaker.data(), std::min<size_t>(speaker.size(), kTextField));
    std::memcpy(game->backlogVoice[index], voice.data(), std::min<size_t>(voice.size(), kTextField));
  }
  // Entries "E0", "E1" ... and the count.
  void Entries(int count) {
    for (int i = 0; i < count && i < kBacklogEntries; ++i) Put(i, "E" + std::to_string(i));
    game->backlogCount = count;
  }
  // Opens the backlog from a message, as the window menu does, and waits for
  // its input.
  void Open() {
    game->returnMode = kModeMessage;
    game->mode = kModeBacklog;
    ASSERT_TRUE(RunUntil([&] { return State() == 2; }));
  }
  int State() const {
    const ScreenObject* object = ScreenObjectOf(kScreenBacklog);
    return object != nullptr ? object->state : -1;
  }
  BacklogScreen& Screen() { return *CurrentBacklogScreen(); }
  // What each row's text layer holds, as UTF-8.
  List Rows() {
    List rows;
    for (Layer* layer : Screen().textLayers) rows.push_back(Utf8(fakeengine::TextOf(layer)));
    return rows;
  }
  void ClickAt(POINT p, int buttons = kButtonLeft) {
    MoveTo(p);
    Frame();
    Click(buttons);
  }
  static List SoundsStarted() {
    List out;
    for (const std::string& call : fakeengine::CallsWith("CreateSound ")) out.push_back(call.substr(12));
    return out;
  }
  // The first draw of a font layer's characters, "x y text" each.
  List Draws(int row) { return CharacterDraws(Screen().textLayers[row]); }
};

TEST_F(BacklogTest, OpensOnTheNewestPageButOneAndScrollsOnlyWithMoreThanFourEntries) {
  const struct {
    int count;
    List rows;
    bool scrolls;  // buttons 1-4 light up and click
  } cases[] = {
      {0, {"", "", "", ""}, false},
      {1, {"E0", "", "", ""}, false},
      {4, {"E0", "E1", "E2", "E3"}, false},
      {5, {"E0", "E1", "E2", "E3"}, true},
      {9, {"E4", "E5", "E6", "E7"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    Fresh();
    Entries(c.count);
    Open();
    EXPECT_EQ(Rows(), c.rows);
    for (POINT button : {kBackFour, kBackOne, kForwardOne, kForwardFour}) {
      fakeengine::ClearCalls();
      ClickAt(button);
      EXPECT_EQ(Screen().hoveredButton != 0, c.scrolls);
      EXPECT_EQ(Count(SoundsStarted(), "se/click.ogg"), c.scrolls ? 1 : 0);
    }
    // The wheel turns the page only when it can scroll; it is cleared either way
    // once it acts.
    fakeengine::ClearCalls();
    MoveTo(kNowhere);
    Wheel(120);
    EXPECT_EQ(SoundsStarted().size(), c.scrolls ? 1u : 0u);
    Stored().wheel.store(0);
    EXPECT_EQ(Screen().topEntry, c.count > 5 ? c.count - 6 : 0);
    EXPECT_EQ(State(), 2);
  }
}

TEST_F(BacklogTest, ButtonsAndWheelStepWithinTheLimitsAndClickAtThem) {
  Entries(12);  // the newest page starts at entry 7
  Open();
  const struct {
    const char* name;
    POINT at;
    int wheel;
    int top;
  } steps[] = {
      {"one back", kBackOne, 0, 6},      {"four back", kBackFour, 0, 2},   {"four back to 0", kBackFour, 0, 0},
      {"four back at 0", kBackFour, 0, 0}, {"one back at 0", kBackOne, 0, 0}, {"one forward", kForwardOne, 0, 1},
      {"wheel towards the player", kNowhere, -120, 2}, {"wheel away", kNowhere, 120, 1},
      {"four forward", kForwardFour, 0, 5}, {"four forward to the limit", kForwardFour, 0, 7},
      {"one forward at the limit", kForwardOne, 0, 7}, {"wheel at the limit", kNowhere, -120, 7},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    fakeengine::ClearCalls();
    if (s.wheel != 0) {
      MoveTo(s.at);
      Wheel(s.wheel);
    } else {
      ClickAt(s.at);
    }
    EXPECT_EQ(Screen().topEntry, s.top);
    EXPECT_EQ(Count(SoundsStarted(), "se/click.ogg"), 1) << "a click at the limit too";
    EXPECT_EQ(Rows()[0], "E" + std::to_string(s.top));
    EXPECT_EQ(Stored().wheel.load(), 0);
  }
}

TEST_F(BacklogTest, MessagesSpeakersChoicesAndLineBreaksAreLaidOutAsTheWindowDoes) {
  const std::string name = Sjis({0x88A8});  // 葵
  Put(0, Sjis({kKome}) + Repeat(kA, 5) + Sjis({kKome}), name);  // 14 bytes: its name is not shown
  Put(1, Sjis({kKome}) + Repeat(kA, 6) + Sjis({kKome}));        // 16 bytes
  Put(2, Repeat(kA, 23) + Sjis({kMaru}), name);
  Put(3, Repeat(kA, 24));
  Put(4, Sjis({kA, kA, kDollar, kA}));
  Put(5, "Hi, Mika!");
  game->backlogCount = 6;
  Open();
  ASSERT_EQ(Screen().topEntry, 1);
  for (int r = 0; r < 4; ++r) ClearMessageText(Screen().textLayers[r]);
  fakeengine::ClearCalls();
  RenderBacklogPage(&Screen(), game.get(), 0);

  // A choice's line: one line centred on x 350 at y 64, in its colour.
  List row0 = Draws(0);
  ASSERT_EQ(row0.size(), 7u);
  EXPECT_EQ(row0.front(), "266 64 ※");
  EXPECT_EQ(Draws(1).front(), "254 64 ※");
  EXPECT_EQ(Count(fakeengine::CallsWith("SetTextColor"), "SetTextColor 16711920 0"), 15);
  EXPECT_EQ(Utf8(fakeengine::TextOf(Screen().textLayers[0])), "※あああああ※");

  // A message: the speaker's name at (16, 8); 23 characters a line, a line
  // end as the 24th kept on its line; any other 24th starts the next line.
  const List row2 = Draws(2);
  ASSERT_EQ(row2.size(), 25u);
  EXPECT_EQ(row2[0], "16 8 葵");
  EXPECT_EQ(row2[1], "56 42 あ");
  EXPECT_EQ(row2[23], "584 42 あ");
  EXPECT_EQ(row2[24], "608 42 。");
  const List row3 = Draws(3);
  ASSERT_EQ(row3.size(), 24u);
  EXPECT_EQ(row3[22], "584 42 あ");
  EXPECT_EQ(row3[23], "56 74 あ");

  // "＄" breaks the line and is not drawn; ASCII goes a byte at a time.
  for (int r = 0; r < 4; ++r) ClearMessageText(Screen().textLayers[r]);
  fakeengine::ClearCalls();
  RenderBacklogPage(&Screen(), game.get(), 4);
  EXPECT_EQ(Draws(0), (List{"56 42 あ", "80 42 あ", "56 74 あ"}));
  const List ascii = Draws(1);
  ASSERT_EQ(ascii.size(), 9u);
  EXPECT_EQ(ascii[0], "56 42 H");
  EXPECT_EQ(ascii[1], "68 42 i");
  EXPECT_EQ(Utf8(fakeengine::TextOf(Screen().textLayers[1])), "Hi, Mika!");
  EXPECT_EQ(Rows()[2], "") << "past the count";
}

TEST_F(BacklogTest, IconsReplayTheVoiceAtItsGroupsVolume) {
  const std::string name = Sjis({0x88A8});
  Put(0, "a", name, "aoi0001");
  Put(1, "b", "", "mob0001");  // a voice without a speaker: no icon, yet it replays
  Put(2, "c", name, "KEI0002");
  Put(3, "d", name, "");
  game->backlogCount = 4;
  // The message's voice stops when the backlog opens.
  StartSoundChannel(&VoiceChannel, SoundFolder::Voice, "aoi0001", 0, 50);
  SoundInstance* before = VoiceChannel->instance;
  Open();
  EXPECT_EQ(VoiceChannel, nullptr);
  EXPECT_TRUE(fakeengine::IsDestroyed(before));
  EXPECT_EQ(std::vector<int>(Screen().rowHasVoice, Screen().rowHasVoice + 4), (std::vector<int>{1, 0, 1, 0}));

  const std::string sheet = fakeengine::NameOf(Screen().sheetLayer);
  MoveTo(Icon(0));
  Frame();
  fakeengine::ClearCalls();
  Frame();
  const List draws = fakeengine::CallsWith("DrawLayerXYWHAlpha root " + sheet + " ");
  EXPECT_EQ(draws, (List{"DrawLayerXYWHAlpha root " + sheet + " 128 6 28 24 112 0 28 24 255",
                         "DrawLayerXYWHAlpha root " + sheet + " 128 306 28 24 112 0 28 24 255",
                         "DrawLayerXYWHAlpha root " + sheet + " 128 6 28 24 112 24 28 24 255"}));

  const struct {
    int row;
    uint8_t voiceOff;
    std::string sound;  // empty: nothing plays
    int volume;
  } cases[] = {
      {0, 0, "voice/aoi0001.ogg", 11}, {1, 0, "voice/mob0001.ogg", 55}, {2, 0, "voice/KEI0002.ogg", 22},
      {3, 0, "", 0},                   {0, 1, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    Settings.voiceOff = c.voiceOff;
    StartSoundChannel(&VoiceChannel, SoundFolder::Voice, "aoi0001", 0, 50);
    SoundInstance* playing = VoiceChannel->instance;
    fakeengine::ClearCalls();
    ClickAt(Icon(c.row));
    if (c.sound.empty()) {
      EXPECT_EQ(SoundsStarted(), List{});
      EXPECT_EQ(VoiceChannel == nullptr, c.voiceOff == 1) << "voices off: the playing voice stops";
      continue;
    }
    EXPECT_TRUE(fakeengine::IsDestroyed(playing));
    ASSERT_EQ(SoundsStarted().size(), 1u);
    EXPECT_EQ(SoundsStarted()[0].substr(0, c.sound.size()), c.sound);
    ASSERT_NE(VoiceChannel, nullptr);
    EXPECT_EQ(Count(fakeengine::Calls(), "SetVolume " + fakeengine::NameOf(VoiceChannel->instance) + " " +
                                              std::to_string(c.volume)),
              1);
  }

  // Closing stops the replayed voice, leaves the screen voice, and goes back.
  Settings.voiceOff = 0;
  ClickAt(Icon(0));
  StartSoundChannel(&ScreenVoiceChannel, SoundFolder::Voice, "mob0001", 0, 50);
  fakeengine::ClearCalls();
  ClickAt(kClose);
  EXPECT_EQ(VoiceChannel, nullptr);
  EXPECT_NE(ScreenVoiceChannel, nullptr);
  EXPECT_EQ(Count(SoundsStarted(), "se/sys_c001.ogg"), 1);
  EXPECT_EQ(State(), 3);
}

TEST_F(BacklogTest, TheRightButtonClosesAndTheFadeOutReturns) {
  Entries(7);
  Open();
  const uint32_t closed = now;
  Frame();
  ClickAt(kNowhere, kButtonRight);
  EXPECT_EQ(State(), 3);
  EXPECT_EQ(game->mode, kModeBacklog);
  ASSERT_TRUE(RunUntil([&] { return game->mode == kModeMessage; }));
  EXPECT_GE(now - closed, 1000u);
  EXPECT_EQ(game->slotAlpha[kScreenBaseSlot], 0);
  EXPECT_EQ(ScreenObjectOf(kScreenBacklog), nullptr);
  EXPECT_EQ(CurrentBacklogScreen(), nullptr);
  EXPECT_NE(LayerSlots[kScreenBaseSlot], nullptr) << "the base stays in its slot, hidden";
}

// A backlog from a damaged save: the count is brought into 0-250, every text
// ends at its field's end however it is filled, and a voice name that would
// leave "voice/" opens nothing. (Run under ASan too.)
TEST_F(BacklogTest, DamagedBacklogsReadNothingOutsideTheirEntries) {
  for (int32_t count : {-7, INT_MIN, 251, 100000, INT_MAX}) {
    SCOPED_TRACE(count);
    Fresh();
    Entries(kBacklogEntries);
    game->backlogCount = count;
    Open();
    const int top = count < 0 ? 0 : 245;
    EXPECT_EQ(Screen().topEntry, top);
    EXPECT_EQ(Rows()[0], count < 0 ? "" : "E245");
    ClickAt(kForwardFour);
    EXPECT_EQ(Screen().topEntry, top);
    ReplayBacklogVoice(game.get(), 251);
    ReplayBacklogVoice(game.get(), -1);
    EXPECT_EQ(VoiceChannel, nullptr);
  }

  // Fields filled to their end: the speaker's line stops at its field (the
  // next field begins with "Z"), as does a choice line; a lead byte at the
  // end has no trail and is dropped.
  Fresh();
  std::string speaker(kTextField, 'S');
  std::string choice = Sjis({kKome}) + std::string(kTextField - 3, 'C') + "\x82";
  Put(0, choice);
  Put(1, std::string(kTextField, 'T'), speaker, std::string(kTextField, 'a'));
  Put(2, "Z", "Z", "../save/config");
  Put(3, "Z", "Z", "aoi0001/../../save");
  game->backlogCount = 4;
  Open();
  EXPECT_EQ(Utf8(fakeengine::TextOf(Screen().textLayers[0])), "※" + std::string(kTextField - 3, 'C'));
  const std::string row1 = Utf8(fakeengine::TextOf(Screen().textLayers[1]));
  EXPECT_EQ(row1.substr(0, kTextField), speaker);
  EXPECT_EQ(row1.find('Z'), std::string::npos);
  fakeengine::ClearCalls();
  ClickAt(Icon(1));
  EXPECT_EQ(SoundsStarted(), List{"voice/" + std::string(kTextField, 'a') + ".ogg -> null"});
  for (int row : {2, 3}) {
    fakeengine::ClearCalls();
    ClickAt(Icon(row));
    EXPECT_EQ(SoundsStarted(), List{}) << "outside voice/";
    EXPECT_NE(VoiceChannel, nullptr) << "the channel is made; it holds no sound";
    EXPECT_EQ(VoiceChannel->instance, nullptr);
  }
}

TEST_F(BacklogTest, WithoutItsPicturesTheScreenStillWorks) {
  fakeengine::SetBufferingMode(7);  // no layer can be made
  Entries(6);
  Open();
  EXPECT_EQ(Screen().sheetLayer, nullptr);
  EXPECT_EQ(LayerSlots[kScreenBaseSlot], nullptr);
  fakeengine::ClearCalls();
  Frame();
  EXPECT_EQ(fakeengine::CallsWith(" null "), List{});
  ClickAt(kBackOne);
  EXPECT_EQ(Screen().topEntry, 0);
  ClickAt(kNowhere, kButtonRight);
  ASSERT_TRUE(RunUntil([&] { return game->mode == kModeMessage; }));
}

}  // namespace
