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
// Tests: called on the queueing thread as each copy is queued, before it is
// copied.
extern void (*SettingsWriteQueued)();

// Called once a frame: hands over a copy held back because the one before
// went to the writer moments ago (copies go at most five times a second).
void PollSettingsWrites();

// Waits until every copy queued so far is written or has failed (a copy
// held back is handed over first). True when the file holds the newest
// copy; false when its write failed or took longer than the bound: half a
// minute of the platform's clock. On the real clock only a disk that hangs
// reaches it. On the test API's virtual clock no time passes while the
// writer writes (it takes part in the run and counts as running), so a
// flush lasts exactly as long as the write, and a write that never returns
// holds the virtual clock and this wait alike.
bool FlushSettingsWrites();

// Flushes, then ends the writer thread; called by the module's Terminate,
// which the engine runs on the scripter thread once the frames have ended
// (after the quit confirmation's yes, the exit menu's quit, the title's
// exit), before it lets the program end: every normal end leaves the newest
// copy on disk, a held-back one included. Bounded: a writer stuck on a hung
// disk is left running (the module stays loaded for it) and later copies are
// written on the calling thread.
//
// What an end the engine gives up on can lose: when the program's window
// goes first (the message loop ends while the scripter still runs), the
// engine asks the scripter thread to stop, waits 5 s for it, then ends the
// process without it. If that thread never gets here (stuck in a frame), a
// copy held back (queued less than 200 ms after the one before it) is never
// handed over and its changes are lost, as are the marks kept in memory
// until the next write (messages read, scenes unlocked, tracks heard). If
// it is here but the disk keeps it longer than those 5 s, the process ends
// in the middle of the write and the newest copy is lost. Either way the
// file on disk is the last one written whole (the write replaces it
// atomically; a leftover "save/config.dat.tmp" goes at the next write),
// never a mix and never zeros.
void StopSettingsWriter();
