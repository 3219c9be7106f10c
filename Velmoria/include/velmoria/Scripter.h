#pragma once
// Scripter exports: the script module's thread and frame rate, input
// forwarding and the sound-module front end.
#include <cstdint>

#include "velmoria/Export.h"

struct SoundInstance;

VELMORIA_API int InitializeScripter(int argument);
VELMORIA_API void TerminateScripter();
VELMORIA_API const WCHAR* GetScripterModule();
VELMORIA_API int SetScripterModule(const WCHAR* name);
VELMORIA_API int GetMaxFPS();
VELMORIA_API DWORD SetMaxFPS(unsigned fps);
VELMORIA_API int MouseDown(int buttons, int x, int y);
VELMORIA_API int MouseUp(int buttons, int x, int y);
VELMORIA_API int MouseMove(int x, int y);
VELMORIA_API int MouseWheel(int delta);
VELMORIA_API int KeyDown(int key);
VELMORIA_API int KeyUp(int key);
VELMORIA_API int Exit();

VELMORIA_API int InitializeSound(HWND window);
VELMORIA_API void TerminateSound();
VELMORIA_API SoundInstance* CreateSound(const WCHAR* path);
VELMORIA_API int DestroySound(SoundInstance* instance);
VELMORIA_API const WCHAR* GetSoundModule();
VELMORIA_API int SetSoundModule(const WCHAR* name);
