// The sample game's gallery pictures (see CgTable.h).
#include "scene/CgTable.h"

#include "core/Settings.h"

extern constexpr CgEntry kCgTable[] = {
    {0, 0, 0, "ev01a.png"},
    {0, 1, 0, "ev02a.png"},
    {1, 0, 0, "ch03a.png"},
};
extern constexpr int kCgTableSize = sizeof kCgTable / sizeof kCgTable[0];

namespace {

constexpr bool InGalleryOrder() {
  for (const CgEntry& e : kCgTable)
    if (e.page >= kCgPages || e.picture >= kCgPictures || e.variant >= kCgVariants || e.name == nullptr)
      return false;
  for (int i = 1; i < kCgTableSize; ++i) {
    const CgEntry& a = kCgTable[i - 1];
    const CgEntry& b = kCgTable[i];
    const int ka = (a.page * kCgPictures + a.picture) * kCgVariants + a.variant;
    const int kb = (b.page * kCgPictures + b.picture) * kCgVariants + b.variant;
    if (ka >= kb) return false;
  }
  return true;
}
static_assert(InGalleryOrder(), "each gallery entry once, inside the gallery, in gallery order");

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const char* a, const char* b) {
  for (; *a != 0 && *b != 0; ++a, ++b)
    if (Lower(*a) != Lower(*b)) return false;
  return *a == *b;
}

}  // namespace

const CgEntry* FindCgEntry(const char* name) {
  if (name == nullptr || name[0] == 0) return nullptr;
  for (int i = 0; i < kCgTableSize; ++i)
    if (SameName(kCgTable[i].name, name)) return &kCgTable[i];
  return nullptr;
}

bool MarkCgSeen(const char* name, uint8_t value) {
  const CgEntry* entry = FindCgEntry(name);
  if (entry == nullptr) return false;
  Settings.cgUnlocked[entry->page][entry->picture][entry->variant] = value;
  return true;
}
