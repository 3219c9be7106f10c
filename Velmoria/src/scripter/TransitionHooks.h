#pragma once
// The screen-transition operations the frame loop calls at fixed points of
// each frame, on the scripter thread under the root-layer lock.
//   TransitionStep             after the script module's UpdateFrame
//   ServeFrameImageRequest     after EndDrawFrameBuffer
//   CaptureTransitionSnapshot  after that
// frameWidth and frameHeight are the frame size read when the thread started.

// True while a transition has been begun and has not ended.
bool TransitionActive();
void TransitionStep(int frameWidth, int frameHeight);
void ServeFrameImageRequest(int frameWidth, int frameHeight);
void CaptureTransitionSnapshot(int frameWidth, int frameHeight);
// Destroys the snapshot of a transition still running when the loop ends.
void ReleaseTransitionSnapshot();
