#pragma once
// The engine library's process-wide objects (defined, in their order of
// construction, in Globals.cpp) and the library's own module handle.
#include <windows.h>

#include "velmoria/Services.h"

// Reasons of a library entry point.
#ifndef DLL_PROCESS_ATTACH
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3
#endif

class ScripterModule;
class SoundModule;
class DebugInfo;

extern RecursiveLock RootLayerLock;
extern ScripterModule TheScripter;
extern SoundModule TheSoundModule;
extern DebugInfo TheDebugInfo;

// True while a scripter thread that would not stop at a join still runs:
// the teardown then leaves the frame buffer, the streams and the modules
// the thread may use in place (they go with the process).
bool ScripterThreadAbandoned();

// The engine library's own module handle, kept by EngineDllMain.
HMODULE GetEngineModule();

BOOL EngineDllMain(HMODULE module, DWORD reason, LPVOID reserved);

// The catcher installed at load; writes "source:text" to the debugger.
int DefaultErrorCatcher(const WCHAR* source, const WCHAR* text);
