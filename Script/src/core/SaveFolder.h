#pragma once
// The save folder's files by name: the hundred slots and the quick save
// (what is in them: saves/SaveGame.h).
#include <string>

constexpr int kSaveSlotCount = 100;  // 10 pages of 10 slots
inline constexpr char16_t kQuickSavePath[] = u"save/q_savedata.dat";

// "save/savedata%02d.dat" for slot number 0-99.
std::u16string SaveSlotPath(int number);

// Whether the quick-save file exists and can be read.
bool HasQuickSave();
