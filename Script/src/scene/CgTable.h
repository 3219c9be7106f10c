#pragma once
// The gallery table: which picture names are event pictures, and where in
// the gallery (category, entry, variant) each one sits. The same index marks
// the picture in SettingsBlock::cgUnlocked (category index c − 1) and places
// its thumbnail in the gallery. Categories are numbered from 0 here, as the
// marks are; the gallery screen shows them as 1-5.
#include <cstdint>

constexpr int kCgCategories = 5;
constexpr int kCgEntries = 50;  // entries a category can hold
constexpr int kCgVariants = 30;
constexpr int kCgEntriesPerPage = 10;
constexpr int kCgMaxPages = kCgEntries / kCgEntriesPerPage;

// Where the game keeps a gallery picture: the story shows it as a
// background ("bgimage/") or as a sprite ("fgimage/").
enum class CgFolder : uint8_t { Background, Sprite };

struct CgEntry {
  uint8_t category;  // 0-4
  uint8_t entry;     // 0-49, below the category's entry count
  uint8_t variant;   // 0-29
  CgFolder folder;
  const char* name;  // as scenario commands name the picture
};

// The filled entries, in gallery order (category, then entry, then variant).
extern const CgEntry kCgTable[];
extern const int kCgTableSize;

// Entries shown in the category's frames (its filled frames), and its pages
// of ten; 0 for a category outside 0-4.
int CgEntryCount(int category);
int CgPageCount(int category);

// The table's name of (category, entry, variant), or null: outside the
// gallery, at or beyond the category's entry count, or not in the table.
const char* CgPictureName(int category, int entry, int variant);

// The first entry whose name equals `name` without regard to ASCII case, or
// null. A null or empty name matches nothing.
const CgEntry* FindCgEntry(const char* name);

// Marks the picture `name` in the settings block as seen with `value`
// (1 as a background, 2 as a sprite); later marks overwrite earlier ones.
// False when the name is not a gallery picture.
bool MarkCgSeen(const char* name, uint8_t value);
