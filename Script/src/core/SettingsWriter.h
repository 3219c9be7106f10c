#pragma once
// The settings file written off the frame. The scripter thread hands over a
// copy of the block, taken where the block changes (under the root-layer
// lock); a writer thread of its own replaces "save/config.dat" with the
// newest copy it holds, atomically (AtomicFile.h), so no frame waits for
// the disk. Copies queued while a write runs, or moments after one, replace
// one another: a burst of changes costs one more write, not one each, and
// the file only ever moves forward. A failed write is reported once, until
// a write succeeds again.
//
// The writer is a platform thread that waits on platform events, so an idle
// writer counts as blocked for the platform's clock. Where no writer thread
// can run (it cannot be started, or this is a forked copy of the process
// that started it) the copy is written at once on the calling thread.
#include <cstddef>

// Queues `size` bytes as the settings file's next contents (copied before
// the call returns).
void QueueSettingsWrite(const void* bytes, size_t size);
// Tests: called on the queueing thread as each copy is handed over.
extern void (*SettingsWriteQueued)();

// Called once a frame: hands over a copy held back because the one before
// went to the writer moments ago (copies go at most five times a second).
void PollSettingsWrites();

// Waits until every copy queued so far is written or has failed. True when
// the file holds the newest copy; false when its write failed or took longer
// than the bound (half a minute: only a disk that hangs reaches it).
bool FlushSettingsWrites();

// Flushes, then ends the writer thread; called before the module goes away.
// Bounded: a writer stuck on a hung disk is left running (the module stays
// loaded for it) and later copies are written on the calling thread.
void StopSettingsWriter();
