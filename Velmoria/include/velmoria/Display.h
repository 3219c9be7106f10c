#pragma once
// Display exports: frame buffer, window and full-screen modes, enlarge
// modes, coordinate mapping and the mouse cursor.
#include <cstdint>

#include "velmoria/Export.h"

class RecursiveLock;

VELMORIA_API int InitializeDesplay(HWND window, int bufferingMode);
VELMORIA_API int CreateFrameBuffer();
VELMORIA_API int ReleaseFrameBuffer();
VELMORIA_API void TerminateDesplay();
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
VELMORIA_API int NotifyFrameBuffer();
// Frame x in the low 32 bits, frame y in the high 32 bits.
VELMORIA_API uint64_t GetPosFrameBuffer(int clientX, int clientY);
VELMORIA_API int MoveMouseCursor(int frameX, int frameY);
VELMORIA_API int HideMouseCursor();
VELMORIA_API int ShowMouseCursor();
VELMORIA_API int ClipMouseCursor(int frameX, int frameY, int width, int height);
VELMORIA_API int UnclipMouseCursor();
