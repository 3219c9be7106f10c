// Weak stand-ins for the engine functions the scripter and the executable
// call that belong to other areas of the engine (display, layers, streams).
// Each behaves as its real counterpart does when there is nothing to work
// on (no frame buffer, no layer module, nothing mounted). A real definition
// anywhere in the engine replaces the stand-in at link time; once every area
// is in, this file goes.
#include <windows.h>

#include "scripter/DisplayAccess.h"
#include "velmoria/Display.h"
#include "velmoria/Layers.h"
#include "velmoria/Stream.h"

#define PENDING __attribute__((weak))

namespace {
HWND PendingMainWindow = nullptr;
}  // namespace

// Display: no frame buffer is ever made.
PENDING Layer* GetRootLayerInternal() { return nullptr; }
PENDING HWND GetMainWindowInternal() { return PendingMainWindow; }
VELMORIA_API PENDING int InitializeDesplay(HWND window, int) {
  PendingMainWindow = window;
  return 1;
}
VELMORIA_API PENDING void TerminateDesplay() {}
VELMORIA_API PENDING int CreateFrameBuffer() { return 0; }
VELMORIA_API PENDING int ReleaseFrameBuffer() { return 0; }
VELMORIA_API PENDING int ChangeWindowMode(unsigned) { return 1; }
VELMORIA_API PENDING int GetWindowMode() { return -1; }
VELMORIA_API PENDING void SetWindowMode(unsigned) {}
VELMORIA_API PENDING int GetBufferingMode() { return -1; }
VELMORIA_API PENDING void SetEnlargeMode(unsigned) {}
VELMORIA_API PENDING void GetFrameSize(int*) {}
VELMORIA_API PENDING int BeginDrawFrameBuffer() { return 0; }
VELMORIA_API PENDING int EndDrawFrameBuffer() { return 0; }
VELMORIA_API PENDING int UpdateFrameBuffer() { return 0; }
VELMORIA_API PENDING int NotifyFrameBuffer() { return 0; }
VELMORIA_API PENDING uint64_t GetPosFrameBuffer(int, int) { return 0; }

// Layers: no layer module answers.
VELMORIA_API PENDING Layer* CreateLayer(const WCHAR*, int, int, int, int) { return nullptr; }
VELMORIA_API PENDING int DestroyLayer(Layer*) { return 0; }
VELMORIA_API PENDING int FillRectLayer(Layer*, const RECT*, uint32_t) { return 0; }
VELMORIA_API PENDING void DrawLayer(Layer*, Layer*) {}
VELMORIA_API PENDING const WCHAR* GetPluginPath() { return u"./plugin/"; }

// Streams: nothing is mounted.
VELMORIA_API PENDING int InitializeStream() { return 0; }
VELMORIA_API PENDING void TerminateStream() {}
