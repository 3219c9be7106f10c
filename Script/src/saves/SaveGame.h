#pragma once
// Save files and loading a saved game.
//
// A save file is a 32-bit BMP of the 120 x 90 thumbnail followed by the save
// block at the offset held in the picture's bytes 2-5 (its file size):
// 43,254 + 268,016 = 311,270 bytes. The hundred slots are
// "save/savedata00.dat" to "save/savedata99.dat"; the quick save is
// "save/q_savedata.dat".
//
// Save files are the player's data. A file is only ever replaced whole: it
// is written to a temporary file in "save/", every byte and the flush
// checked, then renamed over the old one. A file read back is checked whole
// before anything uses it; a short, old, damaged or hostile file is an
// unusable slot (empty, never loaded, can be saved over).
#include <cstdint>
#include <string>

#include "core/SaveFolder.h"
#include "saves/SaveBlock.h"

struct GameContext;
struct Layer;
struct ScenarioContext;

constexpr int kThumbnailWidth = 120;
constexpr int kThumbnailHeight = 90;
constexpr uint32_t kThumbnailFileSize = 54 + kThumbnailWidth * kThumbnailHeight * 4;  // 43,254

// Reads and checks the save file at `path`. True only for a usable save: its
// block, checked whole, is in *block, and when `thumbnail` is given the
// picture at the head of the file is decoded into it (a picture that does
// not decode leaves the layer as it was). False leaves *block zeroed.
bool ReadSaveFile(const char16_t* path, SaveBlock* block, Layer* thumbnail);

// Packs the game into TheSaveBlock, stamps the local time and replaces the
// file at `path` with `thumbnail`'s picture and the block. On failure the old
// file is kept, the temporary file removed, one message naming the file is
// shown, and the result is false.
bool WriteSaveFile(const char16_t* path, GameContext* game, ScenarioContext* scenario, Layer* thumbnail);

// The save screens' thumbnail of the scene: the sample tile of the event
// picture shown as the background (from `samples`, "system/save_sam.png"),
// else the whole root layer (the frame grabbed when the screen opened)
// scaled into the thumbnail's 120 x 90.
void DrawSaveThumbnail(const GameContext* game, Layer* thumbnail, Layer* samples);

// The first half of a load, once a usable block is in TheSaveBlock: the
// scenario context reset, the block unpacked, the scene's layers, music and
// second sound effect rebuilt, and by the saved mode the message (3), the
// chat posts (3 in chat mode), the topic board (8) or the map (6).
void RestoreSavedGame(GameContext* game, ScenarioContext* scenario);

// The second half, when the loader's fade or transition has ended: the saved
// scenario loaded, its command pointer and resume point at the saved offset,
// and the mode the saved one when it is 3, 6 or 8, else 2.
void ResumeSavedGame(GameContext* game, ScenarioContext* scenario);
