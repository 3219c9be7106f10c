#pragma once
// The screen-transition operations the frame loop calls at fixed points of
// each frame, on the scripter thread under the root-layer lock.
//   TransitionStep             after the script module's UpdateFrame
//   ServeFrameImageRequest     after EndDrawFrameBuffer
//   CaptureTransitionSnapshot  after that
// frameWidth and frameHeight are the frame size read when the thread started.
#include "layer/LayerRegistry.h"  // VELMORIA_TESTABLE

// True while a transition has been begun and has not ended.
VELMORIA_TESTABLE bool TransitionActive();
VELMORIA_TESTABLE void TransitionStep(int frameWidth, int frameHeight);
VELMORIA_TESTABLE void ServeFrameImageRequest(int frameWidth, int frameHeight);
VELMORIA_TESTABLE void CaptureTransitionSnapshot(int frameWidth, int frameHeight);
// Destroys the snapshot of a transition still running when the loop ends;
// the state is idle again (no transition, WaitTransition gives 1).
VELMORIA_TESTABLE void ReleaseTransitionSnapshot();
