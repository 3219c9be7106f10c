// The music room (see MusicRoom.h): states 0-4. The sheet (tabs, player
// buttons, back) is the screen object's button layer; the three track-list
// pictures are the room's own.
#include "screens/MusicRoom.h"

#include <mmsystem.h>
#include <velmoria/Layers.h>
#include <velmoria/Transition.h>

#include "core/GameContext.h"
#include "core/HostState.h"
#include "core/Input.h"
#include "core/LayerRules.h"
#include "core/ModeNumbers.h"
#include "core/ScreenPattern.h"
#include "core/Settings.h"
#include "scenario/ScenarioContext.h"
#include "scenario/SoundChannel.h"
#include "screens/Extras.h"
#include "screens/FrontEnd.h"

// Indexed by MusicPlayerButton less one. Each is 55 square, the size DrawPlayerButton copies from
// the sheet.
const RECT kMusicPlayerRects[kMusicPlayerButtons] = {
    {352, 421, 407, 476},
    {418, 421, 473, 476},
    {484, 421, 539, 476},
};

namespace {

constexpr char kClickSound[] = "sys_a002";
constexpr char kBackSound[] = "sys_c001";
constexpr uint32_t kTabTransitionMs = 500;
constexpr uint32_t kTitleTransitionMs = 1000;

// Sheet positions: a track's name, highlight and mark in its own picture;
// the tabs, player buttons and back button in the sheet.
constexpr int kTrackPictureWidth = 184;
// Also the step between rows in the three track pictures, where track 1 is at y 0.
constexpr int kTrackPictureHeight = 20;
constexpr int kTabHoverY = 0;
constexpr int kTabCurrentY = 22;
// Only the offset between tabs; the width drawn comes from the tab's rectangle, so the third
// starts at 116 and is 64 wide.
constexpr int kTabSheetStep = 58;
constexpr int kPlayerSize = 55;
constexpr int kPlayerNormalY = 90;
constexpr int kPlayerHoverY = 150;
constexpr int kPlayerSheetX[kMusicPlayerButtons] = {0, 66, 132};
// Replaces the x of play/stop only, so the normal and hover rows both need a stopped picture at
// this x.
constexpr int kStoppedSheetX = 198;  // play/stop while nothing plays
constexpr POINT kBackHoverSheet = {0, 44};
constexpr int kBackHoverHeight = 46;

// The room's selection and the pictures it owns. The pointers are null until Enter loads them, and
// resetting the struct without DestroyMusicRoom would lose the layers.
struct MusicRoom {
  int trackHover = 0;
  int tabHover = 0;
  int playerHover = 0;
  int backHover = 0;
  int currentTab = kTabMusicRoom;
  int currentTrack = kMusicRoomFirstTrack;
  bool playing = true;  // the title music plays on when the room opens
  Layer* names = nullptr;
  Layer* highlights = nullptr;
  Layer* marks = nullptr;
};
MusicRoom Room;

// Checks the range before indexing, so 0 or 31 simply counts as not heard. The settings count from
// 0: track 18 is entry 17.
bool Heard(int track) { return track >= 1 && track <= kMusicTrackCount && Settings.musicHeard[track - 1] != 0; }

// Does not check `track`, which must be 1 to 30, and leaves Room.playing alone, so callers keep
// that flag themselves.
void PlayTrack(int track) {
  StartSoundChannel(&BgmChannel, SoundFolder::Bgm, MusicTrackTable[track - 1], 1, Settings.bgmVolume);
}

// The next heard track from `track` in `direction` (+1 or -1), wrapping
// between 1 and 30; the track itself when it is the only one heard. At most
// one round: a settings file that marks nothing heard gives 0.
int StepToHeard(int track, int direction) {
  for (int step = 0; step < kMusicTrackCount; ++step) {
    // Moves before testing, so the starting track is tried last, on the thirtieth step. From 30 a
    // step of +1 gives 31 and wraps to 1; from 1 a step of -1 gives 0 and wraps to 30.
    track += direction;
    if (track < 1) track = kMusicTrackCount;
    if (track > kMusicTrackCount) track = 1;
    if (Heard(track)) return track;
  }
  return 0;
}

void Enter(GameContext* game, ScreenObject* screen) {
  LoadPictureIntoSlot(game, kScreenBaseSlot, kMusicRoomBasePicture);
  DestroyLayerPointer(&screen->buttons);
  screen->buttons = CreatePictureLayer(kMusicRoomSheetPicture);
  // Frees pictures left from an earlier entry before their pointers are overwritten.
  DestroyMusicRoom();
  Room.names = CreatePictureLayer(kMusicRoomNamesPicture);
  Room.highlights = CreatePictureLayer(kMusicRoomHighlightsPicture);
  Room.marks = CreatePictureLayer(kMusicRoomMarksPicture);
  // UpdateExtrasOpening measures the overdue limit from here, so the time is taken once the
  // pictures are loaded.
  screen->startTime = timeGetTime();
  screen->state = kExtrasOpening;
}

void Hover() {
  const LatchedInput& in = Latched();
  Room.trackHover = 0;
  for (int track = 1; track <= kMusicTrackCount; ++track) {
    const RECT r = MusicTrackRect(track);
    if (!PtInRect(&r, POINT{in.x, in.y})) continue;
    // An unheard track or the current one leaves the hover at 0, and that is what keeps Input from
    // playing it.
    if (Heard(track) && track != Room.currentTrack) Room.trackHover = track;
    // The track rectangles do not overlap, so the first one hit settles the search.
    break;
  }
  Room.tabHover = HitIndex(kExtrasTabRects, kExtrasTabCount, in.x, in.y);
  // The room's own tab never counts as hovered, so a click on it does nothing and SwitchTab sees
  // only the other two.
  if (Room.tabHover == Room.currentTab) Room.tabHover = 0;
  Room.playerHover = HitIndex(kMusicPlayerRects, kMusicPlayerButtons, in.x, in.y);
  Room.backHover = HitIndex(&kExtrasBackRect, 1, in.x, in.y);
}

void Step(int direction) {
  const int track = StepToHeard(Room.currentTrack, direction);
  // Nothing is marked heard, so the current track and the music stay as they are.
  if (track == 0) return;
  Room.currentTrack = track;
  if (Room.playing) PlayTrack(track);
}

void Player(int button) {
  switch (button) {
    case kMusicPrevious: Step(-1); break;
    case kMusicNext: Step(+1); break;
    case kMusicPlayStop:
      if (Room.playing) {
        Room.playing = false;
        StopAndDeleteSoundChannel(&BgmChannel);
      } else {
        Room.playing = true;
        PlayTrack(Room.currentTrack);
      }
      break;
    default: break;
  }
}

// Refreshes the hover, then takes the first match: track, tab, player button, back, right click.
// Each action taken clears the input, so one click acts once.
void Input(ScreenObject* screen) {
  Hover();
  const LatchedInput& in = Latched();
  if (in.left != 0 && Room.trackHover != 0) {
    // The play/stop button keeps its picture: a track chosen while stopped
    // plays, and previous and next then only move the mark.
    Room.currentTrack = Room.trackHover;
    ClearInput();
    PlayTrack(Room.currentTrack);
    return;
  }
  if (in.left != 0 && Room.tabHover != 0) {
    PlayButtonSound(kClickSound);
    ClearInput();
    // Hover does not run in the new state, so Room.tabHover still names the clicked tab when
    // SwitchTab reads it.
    screen->state = kMusicRoomSwitchTab;
    return;
  }
  if (in.left != 0 && Room.playerHover != 0) {
    PlayButtonSound(kClickSound);
    ClearInput();
    Player(Room.playerHover);
    return;
  }
  if (in.left != 0 && Room.backHover != 0) {
    PlayButtonSound(kClickSound);
  } else if (in.right != 0) {
    PlayButtonSound(kBackSound);
  } else {
    return;
  }
  // Reached by the back button and by a right click, which differ only in their sound.
  ClearInput();
  screen->startTime = timeGetTime();
  screen->state = kMusicRoomLeave;
}

void SwitchTab(GameContext* game) {
  StartSoundChannel(&BgmChannel, SoundFolder::Bgm, kTitleMusic, 1, Settings.bgmVolume);
  SetTransitionType(0);
  BeginTransition(kTabTransitionMs);
  // The hover is either the gallery or the scene replay here, so one test is enough.
  game->mode = Room.tabHover == kTabCgGallery ? kModeCgGallery : kModeSceneReplay;
}

void Leave(GameContext* game) {
  // Done only on the way to the title; changing tabs leaves the scenario context alone.
  ResetScenarioContext(Host().scenario);
  StartSoundChannel(&BgmChannel, SoundFolder::Bgm, kTitleMusic, 1, Settings.bgmVolume);
  SetTransitionType(0);
  BeginTransition(kTitleTransitionMs);
  ReleaseLayerSlot(game, kScreenBaseSlot);
  game->mode = kModeTitle;
}

void Draw(Layer* source, int x, int y, int w, int h, int sx, int sy, uint8_t alpha) {
  // Lets the draw run while a picture has not been made.
  if (source == nullptr) return;
  DrawLayerXYWHAlpha(Host().rootLayer, source, x, y, w, h, sx, sy, w, h, alpha);
}

// A track's name, highlight or mark at its place in the list.
void DrawTrackPicture(Layer* source, int track, uint8_t alpha) {
  const RECT r = MusicTrackRect(track);
  // The one-pixel inset fits the 184 by 20 picture into the 186 by 22 rectangle. Track 18 is drawn
  // at (353, 323) from sheet row 20 * 17 = 340.
  Draw(source, r.left + 1, r.top + 1, kTrackPictureWidth, kTrackPictureHeight, 0, kTrackPictureHeight * (track - 1),
       alpha);
}

void DrawTab(Layer* sheet, int tab, int sheetY, uint8_t alpha) {
  const RECT& r = kExtrasTabRects[tab - 1];
  Draw(sheet, r.left, r.top, r.right - r.left, r.bottom - r.top, kTabSheetStep * (tab - 1), sheetY, alpha);
}

void DrawPlayerButton(Layer* sheet, int button, int sheetY, uint8_t alpha) {
  const RECT& r = kMusicPlayerRects[button - 1];
  int sx = kPlayerSheetX[button - 1];
  if (button == kMusicPlayStop && !Room.playing) sx = kStoppedSheetX;
  Draw(sheet, r.left, r.top, kPlayerSize, kPlayerSize, sx, sheetY, alpha);
}

}  // namespace

// Fills downwards, ten to a column. Track 18 has i = 17, so column 1 and row 7, giving (352, 322)
// to (538, 344).
RECT MusicTrackRect(int track) {
  const int i = track - 1;
  const int column = i / 10, row = i % 10;
  return RECT{140 + 212 * column, 112 + 30 * row, 326 + 212 * column, 134 + 30 * row};
}

void CreateMusicRoom() {
  // Has to come before the reset, which sets the layer pointers to null without freeing anything.
  DestroyMusicRoom();
  Room = MusicRoom{};
}

void DestroyMusicRoom() {
  DestroyLayerPointer(&Room.names);
  DestroyLayerPointer(&Room.highlights);
  DestroyLayerPointer(&Room.marks);
}

MusicRoomView MusicRoomViewNow() {
  return MusicRoomView{Room.currentTrack, Room.playing, Room.trackHover,
                       Room.tabHover,     Room.playerHover, Room.backHover};
}

void UpdateMusicRoom(GameContext* game, ScreenObject* screen) {
  switch (screen->state) {
    case kMusicRoomEnter:
      Enter(game, screen);
      // LoadPictureIntoSlot leaves the slot's alpha at 0; running the opening at once raises it to
      // 255, so the room's first frame is not drawn transparent.
      UpdateExtrasOpening(game, screen);  // the same frame
      break;
    case kExtrasOpening: UpdateExtrasOpening(game, screen); break;
    case kExtrasInput: Input(screen); break;
    case kMusicRoomSwitchTab: SwitchTab(game); break;
    case kMusicRoomLeave: Leave(game); break;
    default: break;
  }
}

void DrawMusicRoom(GameContext* game, ScreenObject* screen) {
  // The room's own pictures take the alpha of the base slot, so they appear and vanish with the
  // background.
  const uint8_t alpha = static_cast<uint8_t>(game->slotAlpha[kScreenBaseSlot]);
  for (int track = 1; track <= kMusicTrackCount; ++track) {
    if (Heard(track)) DrawTrackPicture(Room.names, track, alpha);
  }
  if (Layer* sheet = screen->buttons) {
    if (Room.tabHover != 0 && Room.tabHover != kTabMusicRoom) DrawTab(sheet, Room.tabHover, kTabHoverY, alpha);
    DrawTab(sheet, kTabMusicRoom, kTabCurrentY, alpha);
    for (int button = 1; button <= kMusicPlayerButtons; ++button) DrawPlayerButton(sheet, button, kPlayerNormalY, alpha);
    // Drawn after the normal buttons, so the hover picture lies on top.
    if (Room.playerHover != 0) DrawPlayerButton(sheet, Room.playerHover, kPlayerHoverY, alpha);
    if (Room.backHover != 0) {
      Draw(sheet, kExtrasBackRect.left, kExtrasBackRect.top, kExtrasBackRect.right - kExtrasBackRect.left,
           kBackHoverHeight, kBackHoverSheet.x, kBackHoverSheet.y, alpha);
    }
  }
  if (Room.trackHover != 0) DrawTrackPicture(Room.highlights, Room.trackHover, alpha);
  // Drawn last and without asking whether the track was heard, so track 18 is marked on opening
  // even if its name is not listed.
  DrawTrackPicture(Room.marks, Room.currentTrack, alpha);
}
