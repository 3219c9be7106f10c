#pragma once
// Display exports: frame buffer, window and full-screen modes, enlarge
// modes, coordinate mapping and the mouse cursor.
#include <cstdint>

#include "velmoria/Export.h"

class RecursiveLock;

// How the frame reaches the screen (the values are those the display
// exports take and return; -1 from a getter means none was set yet).
enum BufferingMode : int {
  kBufferingGDI = 1,
  kBufferingDirectDraw = 2,  // DirectDraw 7
  kBufferingDirect3D = 3,    // Direct3D 9
};
enum WindowMode : int {
  kWindowed = 0,
  kFullScreen = 1,
};
// How a full-screen frame is laid on the display.
enum EnlargeMode : int {
  kEnlargeCentred = 0,  // 1:1, centred
  kEnlargeFit = 1,      // largest size that keeps the aspect ratio, with bars
  kEnlargeFill = 2,     // covers the display keeping the aspect ratio, cropped
};

// "Desplay" is how the system has always spelled this export (and
// TerminateDesplay); callers bind it by that name, so it stays.
VELMORIA_API int InitializeDesplay(HWND window, int bufferingMode);
// 1 when a frame buffer with a screen layer was made; 0 when one exists
// already or the back end of the buffering mode failed (reported through
// ThrowErrorMessage; nothing is kept).
VELMORIA_API int CreateFrameBuffer();
VELMORIA_API int ReleaseFrameBuffer();
VELMORIA_API void TerminateDesplay();
// Requests window mode 0 or 1 and hands it to the window thread with
// WM_USER: sent (done on return) from the window thread or from a thread
// that does not hold the root-layer lock; posted from another thread that
// holds it, since the window thread needs that lock for the switch.
VELMORIA_API int ChangeWindowMode(unsigned mode);
VELMORIA_API int GetWindowMode();
VELMORIA_API void SetWindowMode(unsigned mode);
VELMORIA_API int GetBufferingMode();
VELMORIA_API void SetBufferingMode(unsigned mode);
VELMORIA_API int GetEnlargeMode();
VELMORIA_API void SetEnlargeMode(unsigned mode);
VELMORIA_API void GetFrameSize(int* out);
VELMORIA_API void GetMappedFrameRect(RECT* out);
VELMORIA_API RecursiveLock* GetRootLayerLock();
VELMORIA_API int BeginDrawFrameBuffer();
VELMORIA_API int EndDrawFrameBuffer();
VELMORIA_API int UpdateFrameBuffer();
// On WM_USER (window thread): applies the cursor request and the requested
// enlarge and window modes, then lets the back end recover a lost device.
// A window switch that fails leaves the previous mode in force and drops
// the request; a buffering mode cannot change under a running frame buffer.
VELMORIA_API int NotifyFrameBuffer();
// Frame x in the low 32 bits, frame y in the high 32 bits.
VELMORIA_API uint64_t GetPosFrameBuffer(int clientX, int clientY);
VELMORIA_API int MoveMouseCursor(int frameX, int frameY);
VELMORIA_API int HideMouseCursor();
VELMORIA_API int ShowMouseCursor();
VELMORIA_API int ClipMouseCursor(int frameX, int frameY, int width, int height);
VELMORIA_API int UnclipMouseCursor();
