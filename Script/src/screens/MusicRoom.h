#pragma once
// The music room (mode 30): the thirty music tracks, those heard already
// playable, with previous, play/stop and next buttons; the first tab of the
// extras screens. Leaving it, by a tab or back to the title, always starts
// the title music again.
#include <windows.h>

#include "core/ScreenObjects.h"

struct GameContext;

constexpr char kMusicRoomBasePicture[] = "system/music_base.bmp";
constexpr char kMusicRoomSheetPicture[] = "system/view_music_p.png";
constexpr char kMusicRoomNamesPicture[] = "system/view_music_p1.png";
constexpr char kMusicRoomHighlightsPicture[] = "system/view_music_p2.png";
constexpr char kMusicRoomMarksPicture[] = "system/view_music_p3.png";

// The title music's track, current when the room opens.
constexpr int kMusicRoomFirstTrack = 18;

// The player's buttons, left to right.
enum MusicPlayerButton : int { kMusicPrevious = 1, kMusicPlayStop, kMusicNext };
constexpr int kMusicPlayerButtons = 3;
extern const RECT kMusicPlayerRects[kMusicPlayerButtons];

// The frame rectangle of track 1-30: three columns of ten.
RECT MusicTrackRect(int track);

// The states of the room (ScreenObject::state); 1 and 2 are the extras
// screens' opening and input.
constexpr uint8_t kMusicRoomEnter = 0;
constexpr uint8_t kMusicRoomSwitchTab = 3;
constexpr uint8_t kMusicRoomLeave = 4;

// Made with the mode-30 screen object: track 18 current and playing, nothing
// hovered, no pictures yet.
void CreateMusicRoom();
// Goes with the object: the room's track-list pictures.
void DestroyMusicRoom();

void UpdateMusicRoom(GameContext* game, ScreenObject* screen);
void DrawMusicRoom(GameContext* game, ScreenObject* screen);

// What the room shows, for its draw and for tests.
struct MusicRoomView {
  int currentTrack;  // 1-30
  bool playing;
  int trackHover;  // 0 or a heard track other than the current one
  int tabHover;    // 0, 2 or 3
  int playerHover;
  int backHover;
};
MusicRoomView MusicRoomViewNow();
