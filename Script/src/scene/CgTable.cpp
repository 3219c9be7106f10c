// The sample game's gallery pictures (see CgTable.h). The thumbnails of the
// gallery's pages are drawn from these same pictures by the sample game's
// recipes (sample/system/gallery.cmake), which list them in this order.
#include "scene/CgTable.h"

#include "core/Settings.h"

extern constexpr CgEntry kCgTable[] = {
    // Category 1: the story's event pictures.
    {0, 0, 0, CgFolder::Background, "ev01a.png"},  // the school roof at sunset
    {0, 0, 1, CgFolder::Background, "ev01b.png"},  // the same roof after dark
    {0, 1, 0, CgFolder::Background, "ev02a.png"},  // the night city, 1600 x 1200
    {0, 2, 0, CgFolder::Background, "ev03a.png"},  // the seaside panorama, 1200 x 600
    {0, 3, 0, CgFolder::Background, "ev04a.png"},  // the cherry tree, 800 x 900
    // Category 2: characters' close-ups, shown as sprites.
    {1, 0, 0, CgFolder::Sprite, "ch03a.png"},
};
extern constexpr int kCgTableSize = sizeof kCgTable / sizeof kCgTable[0];

namespace {

constexpr int kEntryCounts[kCgCategories] = {28, 25, 25, 25, 42};

constexpr int PagesFor(int entries) { return (entries + kCgEntriesPerPage - 1) / kCgEntriesPerPage; }

constexpr bool InGalleryOrder() {
  for (const CgEntry& e : kCgTable)
    if (e.category >= kCgCategories || e.entry >= kEntryCounts[e.category] || e.variant >= kCgVariants ||
        e.name == nullptr || e.name[0] == 0)
      return false;
  for (int i = 1; i < kCgTableSize; ++i) {
    const CgEntry& a = kCgTable[i - 1];
    const CgEntry& b = kCgTable[i];
    const int ka = (a.category * kCgEntries + a.entry) * kCgVariants + a.variant;
    const int kb = (b.category * kCgEntries + b.entry) * kCgVariants + b.variant;
    if (ka >= kb) return false;
  }
  return true;
}
static_assert(InGalleryOrder(), "each gallery entry once, inside its category's count, in gallery order");
static_assert(PagesFor(kEntryCounts[4]) <= kCgMaxPages, "a category fits the page buttons");

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const char* a, const char* b) {
  for (; *a != 0 && *b != 0; ++a, ++b)
    if (Lower(*a) != Lower(*b)) return false;
  return *a == *b;
}

}  // namespace

int CgEntryCount(int category) { return category >= 0 && category < kCgCategories ? kEntryCounts[category] : 0; }

int CgPageCount(int category) { return PagesFor(CgEntryCount(category)); }

const char* CgPictureName(int category, int entry, int variant) {
  if (entry < 0 || entry >= CgEntryCount(category) || variant < 0 || variant >= kCgVariants) return nullptr;
  for (const CgEntry& e : kCgTable)
    if (e.category == category && e.entry == entry && e.variant == variant) return e.name;
  return nullptr;
}

const CgEntry* FindCgEntry(const char* name) {
  if (name == nullptr || name[0] == 0) return nullptr;
  for (int i = 0; i < kCgTableSize; ++i)
    if (SameName(kCgTable[i].name, name)) return &kCgTable[i];
  return nullptr;
}

bool MarkCgSeen(const char* name, uint8_t value) {
  const CgEntry* entry = FindCgEntry(name);
  if (entry == nullptr) return false;
  Settings.cgUnlocked[entry->category][entry->entry][entry->variant] = value;
  return true;
}
