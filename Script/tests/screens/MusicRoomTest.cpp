// The music room on the recording fake engine and the virtual clock: the
// room opening on the title music's track, choosing heard tracks, previous
// and next over unheard ones (with one track heard, or none as a hostile
// settings file may say), a track chosen while stopped, and every way out
// starting the title music again.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "FakeEngine.h"
#include "fixtures/ModuleTest.h"
#include "core/ScreenPattern.h"
#include "screens/Extras.h"
#include "screens/MusicRoom.h"

namespace {

using List = std::vector<std::string>;

constexpr POINT kNowhere = {60, 40};

POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
POINT Track(int t) { return Centre(MusicTrackRect(t)); }
POINT PlayerButton(int b) { return Centre(kMusicPlayerRects[b - 1]); }
POINT Tab(int tab) { return Centre(kExtrasTabRects[tab - 1]); }

std::string Draw(int x, int y, int w, int h, int sx, int sy) {
  return " " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h) +
         " " + std::to_string(sx) + " " + std::to_string(sy) + " " + std::to_string(w) + " " + std::to_string(h) +
         " 255";
}
// Where a track's name, highlight or mark is drawn, from its row of the
// picture.
std::string TrackDraw(int t) {
  const RECT r = MusicTrackRect(t);
  return Draw(r.left + 1, r.top + 1, 184, 20, 0, 20 * (t - 1));
}
std::string PlayerDraw(int button, int sx, int sy) {
  const RECT& r = kMusicPlayerRects[button - 1];
  return Draw(r.left, r.top, 55, 55, sx, sy);
}

class MusicRoomTest : public scenetest::ModuleTest {
 protected:
  void PutAssets() override {
    fakeengine::PutPicture(u"system/music_base.bmp", 800, 600);
    fakeengine::PutPicture(u"system/view_music_p.png", 256, 208);
    for (const char16_t* list : {u"system/view_music_p1.png", u"system/view_music_p2.png", u"system/view_music_p3.png"})
      fakeengine::PutPicture(list, 184, 600);
    fakeengine::PutSound(u"se/sys_a002.ogg", 300);
    fakeengine::PutSound(u"se/sys_c001.ogg", 300);
    for (const char* name : MusicTrackTable) fakeengine::PutSound(Bgm(name), 20000);
  }
  void Configure() override { MoveTo(kNowhere); }

  static std::u16string Bgm(const std::string& name) {
    const std::string path = "bgm/" + name + ".ogg";
    return std::u16string(path.begin(), path.end());
  }
  // Heard: the title music (as the title marks it) and the tracks given.
  void Hear(std::initializer_list<int> tracks) {
    for (int t : tracks) Settings.musicHeard[t - 1] = 1;
  }
  // As the extras reach it: the title music playing, the room opened, its
  // input waited for.
  void Open() {
    StartSoundChannel(&BgmChannel, SoundFolder::Bgm, "BGM12", 1, Settings.bgmVolume);
    game->mode = kModeMusicRoom;
    ASSERT_TRUE(RunUntil([&] { return State() == kExtrasInput; }));
  }
  int State() const {
    const ScreenObject* object = ScreenObjectOf(kScreenMusicRoom);
    return object != nullptr ? object->state : -1;
  }
  void ClickAt(POINT p, int buttons = kButtonLeft) {
    MoveTo(p);
    Frame();
    Click(buttons);
  }
  // The music started since the calls were cleared, as file names.
  static List MusicStarted() {
    List out;
    for (const std::string& call : fakeengine::CallsWith("CreateSound bgm/")) {
      const size_t end = call.find(" -> ");
      out.push_back(call.substr(12, end - 12));
    }
    return out;
  }
  static List SoundsStarted() {
    List out;
    for (const std::string& call : fakeengine::CallsWith("CreateSound se/")) {
      const size_t end = call.find(" -> ");
      out.push_back(call.substr(12, end - 12));
    }
    return out;
  }
  // The draws of a picture's layer in a frame after the cursor's place was
  // taken (a frame draws what the update before it left).
  List DrawsOf(const char16_t* picture) {
    Frame();
    fakeengine::ClearCalls();
    Frame();
    List out;
    const std::string prefix = "DrawLayerXYWHAlpha root " + fakeengine::NameOf(fakeengine::LayerWithPicture(picture));
    for (const std::string& call : fakeengine::CallsWith(prefix + " ")) out.push_back(call.substr(prefix.size()));
    return out;
  }
  int CurrentTrack() const { return MusicRoomViewNow().currentTrack; }
};

TEST_F(MusicRoomTest, OpensOnTheTitleMusicsTrackPlayingAndShowsOnlyHeardNames) {
  Hear({18, 3, 25});
  fakeengine::ClearCalls();
  Open();
  EXPECT_EQ(MusicStarted(), List{"bgm/BGM12.ogg"}) << "the title music plays on: the room starts none";
  EXPECT_EQ(CurrentTrack(), 18);
  EXPECT_TRUE(MusicRoomViewNow().playing);
  EXPECT_EQ(game->slotAlpha[kScreenBaseSlot], 255);
  EXPECT_EQ(fakeengine::PictureOf(LayerSlots[kScreenBaseSlot]), u"system/music_base.bmp");

  EXPECT_EQ(DrawsOf(u"system/view_music_p1.png"), (List{TrackDraw(3), TrackDraw(18), TrackDraw(25)}));
  EXPECT_EQ(DrawsOf(u"system/view_music_p3.png"), List{TrackDraw(18)});
  EXPECT_EQ(DrawsOf(u"system/view_music_p2.png"), List{});
  // Tab 1 current, the three player buttons with play/stop as playing.
  EXPECT_EQ(DrawsOf(u"system/view_music_p.png"),
            (List{Draw(445, 568, 58, 22, 0, 22), PlayerDraw(1, 0, 90), PlayerDraw(2, 66, 90), PlayerDraw(3, 132, 90)}));
}

TEST_F(MusicRoomTest, OnlyHeardTracksOtherThanTheCurrentOneAreHoveredAndChosen) {
  Hear({18, 20});
  Open();
  for (int t : {17, 18, 19}) {  // unheard, current, unheard
    SCOPED_TRACE(t);
    fakeengine::ClearCalls();
    ClickAt(Track(t));
    EXPECT_EQ(MusicRoomViewNow().trackHover, 0);
    EXPECT_EQ(CurrentTrack(), 18);
    EXPECT_EQ(MusicStarted(), List{});
    EXPECT_EQ(SoundsStarted(), List{});
    EXPECT_EQ(DrawsOf(u"system/view_music_p2.png"), List{});
  }
  MoveTo(Track(20));
  EXPECT_EQ(DrawsOf(u"system/view_music_p2.png"), List{TrackDraw(20)});
  fakeengine::ClearCalls();
  Click();
  EXPECT_EQ(CurrentTrack(), 20);
  EXPECT_EQ(MusicStarted(), List{"bgm/bgm18.ogg"});  // track 20 of the table
  EXPECT_EQ(SoundsStarted(), List{}) << "choosing a track plays no button sound";
  const List plays = fakeengine::CallsWith("Play V");
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].back(), '1') << "looped";
  EXPECT_EQ(DrawsOf(u"system/view_music_p3.png"), List{TrackDraw(20)});
}

TEST_F(MusicRoomTest, PreviousAndNextSkipUnheardTracksAndWrapAround) {
  Hear({18, 2, 20, 30});
  Open();
  const struct {
    int button;
    std::vector<int> tracks;
  } cases[] = {
      {kMusicNext, {20, 30, 2, 18}},
      {kMusicPrevious, {2, 30, 20, 18}},
  };
  for (const auto& c : cases) {
    for (int expected : c.tracks) {
      SCOPED_TRACE(std::to_string(c.button) + " to " + std::to_string(expected));
      fakeengine::ClearCalls();
      ClickAt(PlayerButton(c.button));
      EXPECT_EQ(CurrentTrack(), expected);
      EXPECT_EQ(SoundsStarted(), List{"se/sys_a002.ogg"});
      const std::string name = MusicTrackTable[expected - 1];
      EXPECT_EQ(MusicStarted(), List{"bgm/" + name + ".ogg"});
    }
  }
}

TEST_F(MusicRoomTest, WithOneTrackHeardStepsComeBackToItAndWithNoneTheyStop) {
  Hear({18});
  Open();
  for (int button : {kMusicNext, kMusicPrevious}) {
    fakeengine::ClearCalls();
    ClickAt(PlayerButton(button));
    EXPECT_EQ(CurrentTrack(), 18);
    EXPECT_EQ(MusicStarted(), List{"bgm/bgm12.ogg"}) << "the only track starts again";
  }

  // A settings file that marks nothing heard: the steps end after one round
  // and leave the room as it was.
  Fresh();
  Open();
  std::fill(std::begin(Settings.musicHeard), std::end(Settings.musicHeard), 0);
  for (int button : {kMusicNext, kMusicPrevious}) {
    fakeengine::ClearCalls();
    ClickAt(PlayerButton(button));
    EXPECT_EQ(CurrentTrack(), 18);
    EXPECT_EQ(MusicStarted(), List{});
    EXPECT_EQ(SoundsStarted(), List{"se/sys_a002.ogg"});
    EXPECT_EQ(State(), kExtrasInput);
  }
}

TEST_F(MusicRoomTest, ATrackChosenWhileStoppedPlaysButTheButtonStaysStopped) {
  Hear({18, 5, 9});
  Open();
  SoundInstance* titleMusic = BgmChannel->instance;
  ClickAt(PlayerButton(kMusicPlayStop));
  EXPECT_FALSE(MusicRoomViewNow().playing);
  EXPECT_EQ(BgmChannel, nullptr);
  EXPECT_TRUE(fakeengine::IsDestroyed(titleMusic));

  fakeengine::ClearCalls();
  ClickAt(Track(5));
  EXPECT_EQ(MusicStarted(), List{"bgm/bgm04.ogg"});
  EXPECT_FALSE(MusicRoomViewNow().playing);
  MoveTo(kNowhere);
  List sheet = DrawsOf(u"system/view_music_p.png");
  EXPECT_NE(std::find(sheet.begin(), sheet.end(), PlayerDraw(2, 198, 90)), sheet.end());

  // Stopped, next only moves the mark; play/stop starts the current track.
  fakeengine::ClearCalls();
  ClickAt(PlayerButton(kMusicNext));
  EXPECT_EQ(CurrentTrack(), 9);
  EXPECT_EQ(MusicStarted(), List{});
  fakeengine::ClearCalls();
  ClickAt(PlayerButton(kMusicPlayStop));
  EXPECT_TRUE(MusicRoomViewNow().playing);
  EXPECT_EQ(MusicStarted(), List{"bgm/bgm08.ogg"});
  // The hovered button over its normal picture.
  sheet = DrawsOf(u"system/view_music_p.png");
  EXPECT_EQ(sheet.back(), PlayerDraw(2, 66, 150));
}

TEST_F(MusicRoomTest, EveryWayOutStartsTheTitleMusicAgain) {
  const struct {
    POINT at;
    int buttons;
    const char* sound;
    uint8_t mode;
    int transitionMs;
  } cases[] = {
      {Tab(kTabCgGallery), kButtonLeft, "se/sys_a002.ogg", kModeCgGallery, 500},
      {Tab(kTabSceneReplay), kButtonLeft, "se/sys_a002.ogg", kModeSceneReplay, 500},
      {Centre(kExtrasBackRect), kButtonLeft, "se/sys_a002.ogg", kModeTitle, 1000},
      {kNowhere, kButtonRight, "se/sys_c001.ogg", kModeTitle, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.mode));
    Fresh();
    Hear({18, 4});
    Open();
    ClickAt(Track(4));  // another track plays
    fakeengine::ClearCalls();
    ClickAt(c.at, c.buttons);
    EXPECT_EQ(SoundsStarted(), List{c.sound});
    ASSERT_TRUE(RunUntil([&] { return game->mode != kModeMusicRoom; }, 5));
    EXPECT_EQ(game->mode, c.mode);
    EXPECT_EQ(MusicStarted(), List{"bgm/BGM12.ogg"});
    EXPECT_EQ(fakeengine::CallsWith("BeginTransition"), List{"BeginTransition " + std::to_string(c.transitionMs)});
    EXPECT_EQ(LayerSlots[kScreenBaseSlot] == nullptr, c.mode == kModeTitle) << "the title's way out releases slot 10";
  }
}

TEST_F(MusicRoomTest, TheOtherTabsAndBackLightUnderTheCursor) {
  Hear({18});
  Open();
  MoveTo(Tab(kTabSceneReplay));
  EXPECT_EQ(DrawsOf(u"system/view_music_p.png").front(), Draw(604, 568, 64, 22, 116, 0));
  MoveTo(Tab(kTabMusicRoom));
  EXPECT_EQ(DrawsOf(u"system/view_music_p.png").front(), Draw(445, 568, 58, 22, 0, 22)) << "tab 1 is current only";
  MoveTo(Centre(kExtrasBackRect));
  EXPECT_EQ(DrawsOf(u"system/view_music_p.png").back(), Draw(734, 546, 58, 46, 0, 44));
}

}  // namespace
