#pragma once
// Replacing a file of the game folder in one step: the new contents go to a
// temporary file beside it, every byte written and the flush checked, and
// the temporary file is then renamed over the old one. A reader (or the next
// start after a crash) finds the old file or the new one whole, never a mix.
#include <cstddef>

// Writes `size` bytes to `temporaryPath` (created or emptied), flushes and
// closes it, then renames it over `path`. On any failure the temporary file
// is deleted, the file at `path` is left as it was and the result is false.
// Relative paths name the game folder (the current directory); the folder
// must exist.
bool ReplaceFileAtomically(const char16_t* path, const char16_t* temporaryPath, const void* bytes, size_t size);

// Called, when set, after the temporary file is complete and closed and just
// before the rename: lets a test stop the process at that point.
extern void (*AtomicFileBeforeRename)();
