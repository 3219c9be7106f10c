// The save screen (mode 9), and what it shares with the load screen (mode
// 10): the pages, their labels and files, captions and dates, the glide to
// Yes and the way out, on the fake engine and the virtual clock with real
// save files in a temporary folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>
#include <winport/test_core.h>

#include "FakeEngine.h"
#include "core/GameContext.h"
#include "core/Input.h"
#include "core/LayerRules.h"
#include "core/Settings.h"
#include "core/SettingsWriter.h"
#include "fixtures/SaveScreensFixture.h"
#include "host/Host.h"
#include "saves/SaveBlock.h"
#include "saves/SaveGame.h"
#include "saves/SavePages.h"
#include "scenario/ScenarioContext.h"
#include "scenario/SoundChannel.h"

namespace {

using savetest::Centre;
using savetest::kNowhere;
using savetest::List;
using savetest::Sjis;

// Drives both screens one frame at a time with faked mouse and clock, then judges them by the text
// of the recorded engine calls, the game and scenario state, and the files on disk. A typical test
// plants save files and settings, plays to a message, opens a screen and runs it to its input
// state before it moves or clicks. The call log grows until it is cleared, so tests clear it just
// before the frame or click they want to read. The helpers in the fixture cut layer names, caption
// texts and digit positions out of that log.
constexpr uint32_t kSaveFileBytes = 311270;

// The parsing helpers depend on the exact word order and spacing of the logged calls. A change to
// how the fake engine prints a call breaks them even when the screens behave the same.
class SaveScreenTest : public savetest::SaveScreensTest {
 protected:
  // The text each "AddText" put into the layer named `name`, in order.
  static List TextsOf(const std::string& name) {
    List out;
    const std::string add = "Invoke " + name + " AddText \"";
    for (const std::string& call : fakeengine::Calls()) {
      // rfind with position 0 tests the start of the call only, so a call that merely contains
      // this text further on is passed over.
      if (call.rfind(add, 0) != 0) continue;
      const std::string rest = call.substr(add.size());
      // The closing quote is looked for from the end, which keeps a quote character inside the
      // text and drops whatever the log prints after it.
      out.push_back(rest.substr(0, rest.rfind('"')));
    }
    return out;
  }
  // The caption layer drawn last (at 316, 515), or "".
  static std::string CaptionDrawn() {
    std::string drawn;
    // The rectangle picks out the draw, and the layer's name is the word between the head and the
    // next space. Later matches overwrite earlier ones, so with several frames in the log the
    // newest caption wins.
    for (const std::string& call : fakeengine::CallsWith(" 316 515 450 22 0 0 450 22 ")) {
      const std::string head = "DrawLayerXYWHAlpha root ";
      if (call.rfind(head, 0) == 0) drawn = call.substr(head.size(), call.find(' ', head.size()) - head.size());
    }
    return drawn;
  }
  // The digit glyphs drawn this frame as "x sourceX".
  static List DateGlyphs() {
    List out;
    Layer* digits = fakeengine::LayerWithPicture(u"system/number01.png");
    for (const std::string& call : DrawsOf(digits)) {
      int dx, dy, dw, dh, sx, sy, sw, sh, alpha;
      const std::string head = "DrawLayerXYWHAlpha root " + fakeengine::NameOf(digits) + " ";
      // A line counts only if all nine numbers are read. "316 476 18 18 36 0 18 18 255" after the
      // layer's name becomes "316 36": the glyph's x on screen and its x in the digit sheet. The
      // last source numbers and the alpha are read but not compared.
      if (std::sscanf(call.c_str() + head.size(), "%d %d %d %d %d %d %d %d %d", &dx, &dy, &dw, &dh, &sx, &sy, &sw,
                      &sh, &alpha) != 9)
        continue;
      // These checks do not stop the loop, so a glyph on a wrong row still appears in the list and
      // the caller's comparison shows it too.
      EXPECT_EQ(dy, 476);
      EXPECT_EQ(dw, 18);
      EXPECT_EQ(dh, 18);
      out.push_back(std::to_string(dx) + " " + std::to_string(sx));
    }
    return out;
  }
  // The glyphs of a date as the digit sheet draws it.
  static List ExpectedGlyphs(const uint16_t (&t)[6]) {
    List out;
    // The caller passes the number already divided down and the lambda keeps its last digit: for
    // the tens of 2026, 202 % 10 is 2, and 18 * 2 gives source x 36.
    const auto digit = [&](int x, unsigned d) { out.push_back(std::to_string(x) + " " + std::to_string(18 * (d % 10))); };
    // Only a zero in the thousands is left out. Every other leading zero is drawn: month 7 gives
    // "406 0" and then "424 126".
    if (t[0] / 1000 % 10 != 0) digit(316, t[0] / 1000);
    digit(334, t[0] / 100);
    digit(352, t[0] / 10);
    digit(370, t[0]);
    // Source x 180 is the first column after ten digits of 18 pixels. The date uses this separator
    // twice and the time uses the one at 196, while the jump from x 478 to 532 parts the day from
    // the hour.
    out.push_back("388 180");
    digit(406, t[1] / 10);
    digit(424, t[1]);
    out.push_back("442 180");
    digit(460, t[2] / 10);
    digit(478, t[2]);
    digit(532, t[3] / 10);
    digit(550, t[3]);
    out.push_back("568 196");
    digit(586, t[4] / 10);
    digit(604, t[4]);
    out.push_back("622 196");
    digit(640, t[5] / 10);
    digit(658, t[5]);
    return out;
  }
  // Returns once the fade-in is over and clicks are taken, so callers can click at once.
  void OpenSaveScreen() {
    OpenFromScene(kModeSave);
    RunToInput(kModeSave);
  }
  // Clicks slot `slot` (1-10) and then Yes.
  void SaveInto(int slot) {
    ClickAt(Centre(kSaveSlotRects[slot - 1]));
    // Holds only while the cursor glide is off. With Settings.cursorGlide set, the first click
    // leads to kGlideState and Yes cannot be clicked yet.
    ASSERT_EQ(State(kModeSave), kInputState);
    ClickAt(Centre(kSaveYesRect));
  }
  // Whether the next frame draws the dialog.
  bool DialogShown() {
    fakeengine::ClearCalls();
    Frame();
    return Count(fakeengine::CallsWith("DrawLayerXYWH root "), " 202 235 396 134 ") > 0;
  }
};

// ---- Pages ----

TEST_F(SaveScreenTest, PagesZeroAndNineShowTheirLabelsAndReadTheirOwnFiles) {
  // The first and the last page are tried in both modes, because the two ends of the range show an
  // error in the page arithmetic most clearly.
  const struct {
    uint8_t mode;
    int page;
    int fileSlot;  // the slot (0-9) that shows a file of this page
  } cases[] = {{kModeSave, 0, 0}, {kModeSave, 9, 9}, {kModeLoad, 0, 0}, {kModeLoad, 9, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " page " + std::to_string(c.page));
    Fresh();
    // Both files exist in every case, so a screen that read the wrong page, or both, would show
    // the other caption or make an extra thumbnail layer.
    PutSave(0, UsableBlock(Sjis({0x82A0})));   // あ
    PutSave(99, UsableBlock(Sjis({0x82A2})));  // い
    // Has to come after Fresh, which puts the settings back to their defaults, and before the
    // screen opens, since the screen takes its first page from here.
    Settings.lastSavePage = c.page;
    PlayToMessage();
    OpenFromScene(c.mode);
    RunToInput(c.mode);
    // Thumbnail layers are 120 x 90: one for the file of the page, and the
    // save screen's own picture of the scene.
    EXPECT_EQ(Count(fakeengine::Calls(), "CreateLayer Prismet 0 0 120 90 "), c.mode == kModeSave ? 2 : 1);
    EXPECT_EQ(Count(fakeengine::Calls(), " 120 120 "), 0);

    MoveTo(Centre(kSaveSlotRects[c.fileSlot]));
    // Two frames let the hover take effect and then be drawn before the log is read.
    Frame();
    Frame();
    const std::string caption = CaptionDrawn();
    ASSERT_FALSE(caption.empty());
    // The AddText calls are looked up in the log, so it must not be cleared between opening the
    // screen and this line. The list is compared whole: a caption filled twice would fail.
    EXPECT_EQ(TextsOf(caption), List{c.page == 0 ? "あ" : "い"});

    // Cleared so that the ten labels counted below come from a single frame.
    fakeengine::ClearCalls();
    Frame();
    Layer* labels = fakeengine::LayerWithPicture(u"system/save_no.png");
    const List labelDraws = DrawsOf(labels);
    ASSERT_EQ(labelDraws.size(), 10u);
    for (int i = 0; i < 10; ++i) {
      const RECT& r = kSaveSlotRects[i];
      // The label sheet is one row of cells 19 pixels wide, numbered through all pages. Page 9,
      // slot index 9 gives label 99, cut from source x 19 * 99 = 1881.
      const int label = c.page * 10 + i;
      EXPECT_EQ(labelDraws[i], "DrawLayerXYWHAlpha root " + fakeengine::NameOf(labels) + " " +
                                   std::to_string(r.left + 1) + " " + std::to_string(r.top + 5) + " 19 92 " +
                                   std::to_string(19 * label) + " 0 19 92 255");
    }
    // The one thumbnail, uncovered while its slot is hovered.
    const RECT& r = kSaveSlotRects[c.fileSlot];
    // Matches full-size, fully opaque pictures only. Nine slots have no file, so exactly one draw
    // may match, and its position ties it to the hovered slot.
    const List thumbnails = fakeengine::CallsWith(" 120 90 0 0 120 90 255");
    ASSERT_EQ(thumbnails.size(), 1u);
    EXPECT_NE(thumbnails[0].find(" " + std::to_string(r.left + 21) + " " + std::to_string(r.top + 6) + " 120 90"),
              std::string::npos);
    EXPECT_EQ(Count(fakeengine::Calls(), " 390 140 120 90 "), 0) << "no cover over the hovered slot";
  }
}

// Page 9 and slot 10 give file 9 * 10 + 10 - 1 = 99, the highest number. The loop over 0 to 98
// shows that the save did not also land in another file.
TEST_F(SaveScreenTest, SavingIntoTheLastSlotOfTheLastPageWritesFile99) {
  Settings.lastSavePage = 9;
  PlayToMessage();
  OpenSaveScreen();
  SaveInto(10);
  const std::vector<uint8_t> bytes = ReadFile(SaveSlotPath(99));
  ASSERT_EQ(bytes.size(), kSaveFileBytes);
  for (int n = 0; n < 99; ++n) EXPECT_FALSE(Exists(SaveSlotPath(n))) << n;
}

TEST_F(SaveScreenTest, TheScreenOpensOnThePageOfTheLastSaveAlsoAfterARestart) {
  PlayToMessage();
  OpenSaveScreen();
  ClickAt(Centre(kSavePageRects[3]));  // page 3
  // Slot 2 on page 3 is file 3 * 10 + 2 - 1 = 31. Turning the page alone is not what the test is
  // after: the page is remembered together with a save.
  SaveInto(2);
  EXPECT_TRUE(Exists(SaveSlotPath(31)));
  EXPECT_EQ(Settings.lastSavePage, 3);

  // A new run: the defaults, then the settings file written by the save.
  ASSERT_TRUE(FlushSettingsWrites());
  const std::vector<uint8_t> config = ReadFile(u"save/config.dat");
  ASSERT_EQ(config.size(), sizeof(SettingsBlock));
  // Resets the settings in memory. The check for 0 right after it proves that the 3 seen later
  // comes out of the file and is not left over from the first run.
  Fresh();
  EXPECT_EQ(Settings.lastSavePage, 0);
  fakeengine::PutFile(u"save/config.dat", config);
  LoadConfig();
  EXPECT_EQ(Settings.lastSavePage, 3);
  for (uint8_t mode : {kModeSave, kModeLoad}) {
    SCOPED_TRACE(int(mode));
    // Each mode starts from defaults again, so the settings are planted and loaded anew. Save file
    // 31 has to survive this call, because nothing writes it again and the hover below expects its
    // caption.
    Fresh();
    fakeengine::PutFile(u"save/config.dat", config);
    LoadConfig();
    PlayToMessage();
    OpenFromScene(mode);
    RunToInput(mode);
    fakeengine::ClearCalls();
    Frame();
    // The current page's button: page 3's picture at its rectangle.
    Layer* sheet = fakeengine::LayerWithPicture(mode == kModeSave ? u"system/save_p.png" : u"system/load_p.png");
    EXPECT_EQ(Count(DrawsOf(sheet), " 95 309 33 33 102 246 33 33 255"), 1) << fakeengine::CallText();
    // The file of slot 2 on page 3 is the one shown.
    MoveTo(Centre(kSaveSlotRects[1]));
    Frame();
    Frame();
    EXPECT_FALSE(CaptionDrawn().empty());
  }
}

TEST_F(SaveScreenTest, AnUnusableFileIsAnEmptySlotThatCanBeSavedOver) {
  std::vector<uint8_t> cut = SaveFileBytes(UsableBlock("old"));
  // Everything up to the last byte is intact, so this checks that a file short by a single byte is
  // turned down as a whole.
  cut.resize(cut.size() - 1);
  WriteFile(SaveSlotPath(0), cut);
  PlayToMessage();
  OpenSaveScreen();
  MoveTo(Centre(kSaveSlotRects[0]));
  Frame();
  // Drops the draws of the frames before, so the counts of exactly 1 below belong to one frame of
  // a settled hover.
  fakeengine::ClearCalls();
  Frame();
  // Hovered: the highlight over its empty thumbnail, and no caption or date.
  EXPECT_EQ(Count(fakeengine::Calls(), " 636 16 148 102 0 0 148 102 255"), 1);
  EXPECT_EQ(Count(fakeengine::Calls(), " 657 22 120 90 0 0 120 90 255"), 1);
  EXPECT_EQ(CaptionDrawn(), "");
  EXPECT_TRUE(DateGlyphs().empty());
  // Slot 1 on page 0 is file 0, the damaged one. Its length afterwards shows that it was replaced
  // whole.
  SaveInto(1);
  EXPECT_EQ(ReadFile(SaveSlotPath(0)).size(), kSaveFileBytes);
  MoveTo(Centre(kSaveSlotRects[0]));
  Frame();
  Frame();
  // The caption is now the scene's own message, added one character at a time. The log has not
  // been cleared since before the save, so the AddText calls are still in it.
  EXPECT_EQ(TextsOf(CaptionDrawn()), (List{"あ", "い", "う"}));
}

TEST_F(SaveScreenTest, OnceFadedInTheGreetingPlaysAndTheSaveScreenGivesTheWindowBack) {
  const struct {
    uint8_t mode;
    const char* voice;
  } cases[] = {{kModeSave, "se/sva000"}, {kModeLoad, "se/lda000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.mode));
    Fresh();
    PlayToMessage();
    // Set by hand so that the two screens can be told apart during the fade: the save screen turns
    // it to 0 and later back to 1, while the load screen leaves it alone.
    scenario->windowVisible = 1;  // as a scene change shows it
    OpenFromScene(c.mode);
    Frame();  // open
    // Taken after the opening frame, because the one-second fade counts from there.
    const DWORD opened = now;
    fakeengine::ClearCalls();
    while (now < opened + 500) Frame();
    EXPECT_EQ(State(c.mode), kFadeInState);
    // Halfway through the fade: 255 * 500 / 1000 is 127.5, cut to 127.
    EXPECT_EQ(game->slotAlpha[kScreenBaseSlot], 127);
    EXPECT_TRUE(SoundsStarted().empty());
    EXPECT_EQ(scenario->windowVisible, c.mode == kModeSave ? 0 : 1) << "the frame shows the scene alone";
    RunToInput(c.mode);
    EXPECT_EQ(now, opened + 1000);
    EXPECT_EQ(game->slotAlpha[kScreenBaseSlot], 255);
    const List sounds = SoundsStarted();
    ASSERT_EQ(sounds.size(), 1u);
    // Only the start of the name is compared, which leaves open how the voice file's name ends.
    EXPECT_EQ(sounds[0].rfind(c.voice, 0), 0u) << sounds[0];
    EXPECT_EQ(scenario->windowVisible, 1);
    // A page button plays its sound.
    fakeengine::ClearCalls();
    ClickAt(Centre(kSavePageRects[5]));
    EXPECT_EQ(SoundsStarted(), List{"se/sys_a002.ogg"});
  }
}

// ---- Captions and dates ----

TEST_F(SaveScreenTest, CaptionsStepByWholeCharactersWithinFortyBytes) {
  const std::string a = Sjis({0x82A0}), i = Sjis({0x82A2});  // あ い
  std::string nineteen;
  for (int k = 0; k < 19; ++k) nineteen += a;
  // One "a" and nineteen two-byte characters fill 39 bytes, so the 40th is the first half of the
  // next character and must not be drawn. The "a" moves the pen by 11 and the others by 22, which
  // puts the last of them at 11 + 22 * 18 = 407.
  List nineteenDraws = {"0 0 a"};
  for (int k = 0; k < 19; ++k) nineteenDraws.push_back(std::to_string(11 + 22 * k) + " 0 あ");
  std::string twentyFive;
  List twentyDraws;
  for (int k = 0; k < 25; ++k) twentyFive += i;
  // Twenty-five characters take 50 bytes, but 40 bytes hold only twenty, the last at 22 * 19 =
  // 418.
  for (int k = 0; k < 20; ++k) twentyDraws.push_back(std::to_string(22 * k) + " 0 い");
  // The half-width katakana is one byte in the message, yet takes 22 pixels like a two-byte
  // character: the one after it stands at 44, not 33. In the case before the empty one, a lead
  // byte has the terminator as its second half, and drawing has to stop there instead of reading
  // on.
  const struct {
    const char* name;
    std::string message;
    List draws;
  } cases[] = {
      {"shorter than 40 bytes", a + i, {"0 0 あ", "22 0 い"}},
      {"a single-byte character first", "a" + a + i, {"0 0 a", "11 0 あ", "33 0 い"}},
      {"half-width katakana between", a + "\xB1" + i, {"0 0 あ", "22 0 ｱ", "44 0 い"}},
      {"a lead byte as the 40th byte", "a" + nineteen + i, nineteenDraws},
      {"no terminator within 40 bytes", twentyFive, twentyDraws},
      {"a lead byte before the terminator", "a" + std::string("\x82"), {"0 0 a"}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LOGFONTW font;
    FillCaptionFont(&font);
    // The same 450 x 22 size the screen draws its caption with, so positions here carry over to
    // it.
    Layer* caption = CreateFontLayer(0, 0, 450, 22);
    ASSERT_NE(caption, nullptr);
    caption->Invoke(caption, u"SetFont", reinterpret_cast<intptr_t>(&font), 0);
    SaveBlock block = UsableBlock(c.message);
    // What follows the caption's 40 bytes must never show.
    if (c.message.size() < sizeof block.messageText) std::memset(block.messageText + c.message.size(), 0, 1);
    DrawSaveCaption(caption, block);
    EXPECT_EQ(CharacterDraws(caption), c.draws);
    // Each case makes its own layer and frees it here, so no characters carry over into the next
    // case's draws.
    DestroyLayerPointer(&caption);
  }
}

// The glyph lists are written out as literals, not computed by ExpectedGlyphs, so they check the
// drawing independently of that helper's formula. The second date has two digits in month, day and
// hour, where the first has leading zeros.
TEST_F(SaveScreenTest, TheHoveredSlotShowsItsSavedDateInDigitGlyphs) {
  const struct {
    uint16_t time[6];
    List glyphs;
  } cases[] = {
      {{2026, 7, 4, 9, 5, 30},
       {"316 36", "334 0", "352 36", "370 108", "388 180", "406 0", "424 126", "442 180", "460 0", "478 72",
        "532 0", "550 162", "568 196", "586 0", "604 90", "622 196", "640 54", "658 0"}},
      {{1999, 12, 31, 23, 59, 0},
       {"316 18", "334 162", "352 162", "370 162", "388 180", "406 18", "424 36", "442 180", "460 54", "478 18",
        "532 36", "550 54", "568 196", "586 90", "604 162", "622 196", "640 0", "658 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time[0]);
    Fresh();
    SaveBlock block = UsableBlock(Sjis({0x82A0}));
    // The six 16-bit values are year, month, day, hour, minute and second, in the order in which
    // they are drawn.
    std::memcpy(block.saveTime, c.time, sizeof c.time);
    PutSave(4, block);
    PlayToMessage();
    OpenSaveScreen();
    MoveTo(Centre(kSaveSlotRects[4]));
    Frame();
    fakeengine::ClearCalls();
    Frame();
    EXPECT_EQ(DateGlyphs(), c.glyphs);
    // No date for a slot without a save.
    MoveTo(Centre(kSaveSlotRects[5]));
    Frame();
    fakeengine::ClearCalls();
    Frame();
    EXPECT_TRUE(DateGlyphs().empty());
    EXPECT_EQ(CaptionDrawn(), "");
  }
}

// ---- Saving ----

TEST_F(SaveScreenTest, ASaveWritesTheFileAndThePageShowsItsCaptionAndDateAtOnce) {
  PlayToMessage();
  OpenSaveScreen();
  fakeengine::ClearCalls();
  SaveInto(3);
  const std::vector<uint8_t> bytes = ReadFile(SaveSlotPath(2));
  ASSERT_EQ(bytes.size(), kSaveFileBytes);
  // Bytes 2 to 5 hold a little-endian offset to the save block, which lies right behind the
  // thumbnail. The top byte is widened first, because shifting it as an int could run into the
  // sign bit.
  const uint32_t offset = bytes[2] | bytes[3] << 8 | bytes[4] << 16 | uint32_t(bytes[5]) << 24;
  EXPECT_EQ(offset, savetest::kThumbnailBytes);
  SaveBlock saved;
  // Copied out instead of read through a cast pointer, since the offset into the byte buffer
  // promises no alignment for the struct.
  std::memcpy(&saved, bytes.data() + offset, sizeof saved);
  EXPECT_EQ(std::string(saved.messageText), StoryMessage());
  EXPECT_EQ(std::string(saved.scriptName), "story.s");
  EXPECT_EQ(saved.returnMode, kModeMessage);
  // The click, then one of the saved voices.
  const List sounds = SoundsStarted();
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_EQ(sounds[0], "se/click.ogg");
  EXPECT_EQ(sounds[1].rfind("se/svb000", 0), 0u) << sounds[1];
  EXPECT_EQ(State(kModeSave), kInputState);
  EXPECT_FALSE(DialogShown());
  EXPECT_TRUE(WinportTestMessageBoxes().empty());

  MoveTo(Centre(kSaveSlotRects[2]));
  Frame();
  fakeengine::ClearCalls();
  Frame();
  const std::string caption = CaptionDrawn();
  ASSERT_FALSE(caption.empty());
  // The time of the save is not known beforehand, so the expected glyphs are computed from the
  // date in the file just written.
  EXPECT_EQ(DateGlyphs(), ExpectedGlyphs(saved.saveTime));
  EXPECT_EQ(game->mode, kModeSave);
}

TEST_F(SaveScreenTest, AFailedWriteShowsOneMessageKeepsTheOldFileAndPlaysNoSavedVoice) {
  const std::vector<uint8_t> old = SaveFileBytes(UsableBlock("old"));
  WriteFile(SaveSlotPath(0), old);
  // The temporary file cannot be made: a folder stands in its place.
  std::filesystem::create_directories("save/savedata00.dat.tmp");
  PlayToMessage();
  OpenSaveScreen();
  fakeengine::ClearCalls();
  SaveInto(1);
  // Compared byte for byte: the failed save must not have touched the old file, not even in part.
  EXPECT_EQ(ReadFile(SaveSlotPath(0)), old);
  const auto boxes = WinportTestMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(u"savedata00"), std::u16string::npos);
  EXPECT_EQ(SoundsStarted(), List{"se/click.ogg"});
  // The page is read again and the dialog closed as after a save.
  MoveTo(Centre(kSaveSlotRects[0]));
  Frame();
  Frame();
  const std::string caption = CaptionDrawn();
  ASSERT_FALSE(caption.empty());
  // The slot shows the old save's text, not the scene's message, so the page follows what is on
  // disk and not what was meant to be written.
  EXPECT_EQ(TextsOf(caption), (List{"o", "l", "d"}));
  EXPECT_FALSE(DialogShown());
  EXPECT_EQ(State(kModeSave), kInputState);
}

// ---- The dialog and the way out ----

TEST_F(SaveScreenTest, ClickingASlotOpensTheDialogSilentlyAndTheCursorGlidesToYesIn200ms) {
  for (uint8_t mode : {kModeSave, kModeLoad}) {
    SCOPED_TRACE(int(mode));
    Fresh();
    Settings.cursorGlide = 1;
    PutSave(0, UsableBlock("a"));
    PlayToMessage();
    OpenFromScene(mode);
    RunToInput(mode);
    fakeengine::ClearCalls();
    const POINT from = Centre(kSaveSlotRects[0]);
    ClickAt(from);
    EXPECT_TRUE(SoundsStarted().empty());
    ASSERT_EQ(State(mode), kGlideState);
    // The click has already run its frames, so the 200 ms are measured from the glide's first
    // state and not from the press.
    const DWORD glideStart = now;
    List moves;
    // The limit of 1000 ms ends the loop if the glide never finishes. The state check after it
    // then reports the failure instead of the test hanging.
    while (State(mode) == kGlideState && now < glideStart + 1000) {
      Frame();
      // The log is not cleared inside the loop, so back() is the newest move so far. A frame
      // without a move repeats the one before, or adds "" if there has been none.
      const List calls = fakeengine::CallsWith("MoveMouseCursor");
      moves.push_back(calls.empty() ? "" : calls.back());
      // A glide still running must be younger than 200 ms. Together with the check after the loop
      // this pins its end to the first frame at or past 200 ms.
      if (State(mode) == kGlideState) {
        EXPECT_LT(now, glideStart + 200);
      }
    }
    EXPECT_EQ(State(mode), kInputState);
    EXPECT_GE(now, glideStart + 200);
    EXPECT_EQ(moves.back(), "MoveMouseCursor 333 323");
    EXPECT_GT(moves.size(), 5u) << "the glide eases over its frames";
    EXPECT_TRUE(DialogShown());
  }
}

TEST_F(SaveScreenTest, TheRightButtonClosesTheDialogFirstThenLeavesTheScreen) {
  const struct {
    const char* name;
    uint8_t mode;
    bool fromScene;
    bool fadesOut;
    uint8_t endMode;
  } cases[] = {
      {"save screen", kModeSave, true, true, kModeMessage},
      {"load screen from a scene", kModeLoad, true, true, kModeMessage},
      {"load screen from the title", kModeLoad, false, false, kModeTitle},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    PutSave(0, UsableBlock("a"));
    PlayToMessage();
    OpenFromScene(c.mode);
    // OpenFromScene only prepares the screen, and its opening runs in the next frame. Overwriting
    // these values before any frame makes the load screen open as if it came from the title.
    if (!c.fromScene) {
      game->returnMode = kModeTitle;
      game->mode = c.mode;
      scenario->openedFromScene = 0;
    }
    RunToInput(c.mode);
    ClickAt(Centre(kSaveSlotRects[0]));
    // Clicked away from the slots while the dialog is open: this press may close the dialog only,
    // and the mode must stay.
    ClickAt(kNowhere, kButtonRight);
    EXPECT_EQ(State(c.mode), kInputState);
    EXPECT_FALSE(DialogShown());
    EXPECT_EQ(game->mode, c.mode);

    // From here on, the log belongs to the second right click, so the sound and any transition
    // found below come from leaving.
    fakeengine::ClearCalls();
    Click(kButtonRight);
    EXPECT_EQ(SoundsStarted(), List{"se/sys_c001.ogg"});
    EXPECT_EQ(State(c.mode), c.fadesOut ? kFadeOutState : kLeaveState);
    const DWORD out = now;
    ASSERT_TRUE(RunUntil([&] { return game->mode != c.mode; }));
    EXPECT_EQ(game->mode, c.endMode);
    EXPECT_EQ(ScreenVoiceChannel, nullptr);
    const bool transition = !fakeengine::CallsWith("BeginTransition 1000").empty();
    // Only the way back to the title starts an engine transition. A return to the scene uses the
    // screen's own fade-out instead.
    EXPECT_EQ(transition, !c.fromScene);
    if (c.fadesOut) {
      EXPECT_GE(now, out + 1000) << "a fade-out of one second";
    } else {
      // Without a fade-out the mode must change within two module frames of the click.
      EXPECT_LE(now, out + 2 * kModuleFrameMs) << "no fade-out";
    }
  }
}

}  // namespace
