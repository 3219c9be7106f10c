#pragma once
// Test seams of SendMessageW to another thread's window (winport/user.h).
// For tests only; the game never calls them. WinportTestReset turns both
// off.
//
// Such a send waits for its answer in turns: each turn handles what other
// threads sent to the sending thread meanwhile, looks at the window and its
// thread, then blocks until something new arrives. The hook runs on the
// sending thread at the end of each look, just before it decides whether to
// block: what a test does there (sending to the sender, say) lands at the
// one moment of the wait that no timing can be made to hit. Null (the
// default): none.
#include "winport/types.h"

WINAPI_EXPORT void WinportTestSetSendWaitHook(void (*hook)());
// The real time after which a send on the real clock gives up (0 LRESULT,
// ERROR_TIMEOUT), in milliseconds; 0 restores the default of ten seconds.
// A send on the virtual clock has no such bound.
WINAPI_EXPORT void WinportTestSetSendBound(DWORD realMs);
// Messages sent to thread `threadId` that it has not taken yet; -1 when the
// thread has no message queue.
WINAPI_EXPORT int WinportTestSentMessagesWaiting(DWORD threadId);
