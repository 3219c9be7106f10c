#pragma once
// The CG name table: which picture names are gallery pictures, and where in
// the gallery (page, picture, variant) each one sits. The same index marks
// the picture in SettingsBlock::cgUnlocked and places its thumbnail in the
// gallery.
#include <cstdint>

constexpr int kCgPages = 5;
constexpr int kCgPictures = 50;
constexpr int kCgVariants = 30;

struct CgEntry {
  uint8_t page;
  uint8_t picture;
  uint8_t variant;
  const char* name;  // as scenario commands name the picture
};

// The filled entries, in gallery order (page, then picture, then variant).
extern const CgEntry kCgTable[];
extern const int kCgTableSize;

// The first entry whose name equals `name` without regard to ASCII case, or
// null. A null or empty name matches nothing.
const CgEntry* FindCgEntry(const char* name);

// Marks the picture `name` in the settings block as seen with `value`
// (1 as a background, 2 as a sprite); later marks overwrite earlier ones.
// False when the name is not a gallery picture.
bool MarkCgSeen(const char* name, uint8_t value);
