// Screen transitions are not part of the engine yet: no transition is ever
// active, so the frame loop never draws one, serves no frame-image request
// and takes no snapshot. The transition area replaces this file.
#include "scripter/TransitionHooks.h"

bool TransitionActive() { return false; }
void TransitionStep(int, int) {}
void ServeFrameImageRequest(int, int) {}
void CaptureTransitionSnapshot(int, int) {}
void ReleaseTransitionSnapshot() {}
