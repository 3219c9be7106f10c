#pragma once
// The event-picture list: the backgrounds that are event pictures, in the
// order of their sample thumbnails in "system/save_sam.png" (entry i at
// ((i mod 10) x 120, (i div 10) x 90)). A save made over one of them stores
// its sample as the thumbnail instead of a shrunken frame.
constexpr int kEventPictureCount = 135;
constexpr int kEventSampleWidth = 120;
constexpr int kEventSampleHeight = 90;
constexpr int kEventSamplesPerRow = 10;

extern const char* const kEventPictures[kEventPictureCount];

// Index of the first entry equal to `backgroundName` without regard to ASCII
// case, or -1 (also for a null or empty name).
int FindEventPicture(const char* backgroundName);
