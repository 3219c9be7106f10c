// Twenty-seven events of five pictures each.
#include "saves/EventPictures.h"

#include "story/Message.h"

// The position of a name is its meaning, since the index picks the sample thumbnail. The index is
// (event - 1) x 5 plus the letter counted from 0: "ev03c.png" is entry 12, whose sample lies at
// (240, 90). A name inserted in the middle would shift the samples of all the later ones. The list
// must also fill the whole count, 27 x 5 = 135, because missing entries would be null pointers for
// the search.
const char* const kEventPictures[kEventPictureCount] = {
    "ev01a.png", "ev01b.png", "ev01c.png", "ev01d.png", "ev01e.png",
    "ev02a.png", "ev02b.png", "ev02c.png", "ev02d.png", "ev02e.png",
    "ev03a.png", "ev03b.png", "ev03c.png", "ev03d.png", "ev03e.png",
    "ev04a.png", "ev04b.png", "ev04c.png", "ev04d.png", "ev04e.png",
    "ev05a.png", "ev05b.png", "ev05c.png", "ev05d.png", "ev05e.png",
    "ev06a.png", "ev06b.png", "ev06c.png", "ev06d.png", "ev06e.png",
    "ev07a.png", "ev07b.png", "ev07c.png", "ev07d.png", "ev07e.png",
    "ev08a.png", "ev08b.png", "ev08c.png", "ev08d.png", "ev08e.png",
    "ev09a.png", "ev09b.png", "ev09c.png", "ev09d.png", "ev09e.png",
    "ev10a.png", "ev10b.png", "ev10c.png", "ev10d.png", "ev10e.png",
    "ev11a.png", "ev11b.png", "ev11c.png", "ev11d.png", "ev11e.png",
    "ev12a.png", "ev12b.png", "ev12c.png", "ev12d.png", "ev12e.png",
    "ev13a.png", "ev13b.png", "ev13c.png", "ev13d.png", "ev13e.png",
    "ev14a.png", "ev14b.png", "ev14c.png", "ev14d.png", "ev14e.png",
    "ev15a.png", "ev15b.png", "ev15c.png", "ev15d.png", "ev15e.png",
    "ev16a.png", "ev16b.png", "ev16c.png", "ev16d.png", "ev16e.png",
    "ev17a.png", "ev17b.png", "ev17c.png", "ev17d.png", "ev17e.png",
    "ev18a.png", "ev18b.png", "ev18c.png", "ev18d.png", "ev18e.png",
    "ev19a.png", "ev19b.png", "ev19c.png", "ev19d.png", "ev19e.png",
    "ev20a.png", "ev20b.png", "ev20c.png", "ev20d.png", "ev20e.png",
    "ev21a.png", "ev21b.png", "ev21c.png", "ev21d.png", "ev21e.png",
    "ev22a.png", "ev22b.png", "ev22c.png", "ev22d.png", "ev22e.png",
    "ev23a.png", "ev23b.png", "ev23c.png", "ev23d.png", "ev23e.png",
    "ev24a.png", "ev24b.png", "ev24c.png", "ev24d.png", "ev24e.png",
    "ev25a.png", "ev25b.png", "ev25c.png", "ev25d.png", "ev25e.png",
    "ev26a.png", "ev26b.png", "ev26c.png", "ev26d.png", "ev26e.png",
    "ev27a.png", "ev27b.png", "ev27c.png", "ev27d.png", "ev27e.png",
};

// A plain search from the front comparing whole names: "EV01B.PNG" gives 1, while "ev01b" without
// its extension gives -1. Test for -1 before working out a sample position from the result.
int FindEventPicture(const char* backgroundName) {
  if (backgroundName == nullptr || backgroundName[0] == 0) return -1;
  for (int i = 0; i < kEventPictureCount; ++i) {
    if (SameName(kEventPictures[i], backgroundName)) return i;
  }
  return -1;
}
