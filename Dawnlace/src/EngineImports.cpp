// The engine library is delay-loaded: each engine export the executable
// calls is a thunk that loads "Velmoria.dll" from "./plugin/" (relative to
// the current directory) at the first call and then resolves the export.
#include <delayimp.h>

#include <atomic>

#include "Shell.h"
#include "Velmoria.h"

namespace {

constexpr const char* kPluginFolder = "./plugin/";

std::atomic<bool> LoadFailed{false};
constexpr int kFailureChars = 512;
WCHAR FailureText[kFailureChars] = u"";

// Loads the requested library from the plug-in folder. Null leaves the
// standard behaviour in force (the plain name is tried next).
FARPROC WINAPI PluginDelayLoadHook(unsigned notification, PDelayLoadInfo info) {
  if (notification != dliNotePreLoadLibrary || info == nullptr || info->szDll == nullptr) {
    return nullptr;
  }
  char path[MAX_PATH] = {};
  lstrcpynA(path, kPluginFolder, MAX_PATH);
  if (lstrlenA(path) + lstrlenA(info->szDll) >= MAX_PATH) return nullptr;
  lstrcatA(path, info->szDll);
  return reinterpret_cast<FARPROC>(LoadLibraryA(path));
}

// The engine or one of its exports could not be had: remember it for the
// start-up checks, and say so on the debugger output.
void WINAPI OnEngineImportFailed(PDelayLoadInfo info) {
  const char* dll = info && info->szDll ? info->szDll : "Velmoria.dll";
  WCHAR dllName[MAX_PATH] = u"";
  MultiByteToWideChar(CP_ACP, 0, dll, -1, dllName, MAX_PATH);
  if (info == nullptr || info->hmodCur == nullptr) {
    _snwprintf(FailureText, kFailureChars,
               u"ゲームエンジン \"%s\" を読み込めませんでした。\n"
               u"プラグインフォルダ \"./plugin/\" にあるか確認してください。",
               dllName);
  } else {
    WCHAR procName[128] = u"";
    if (info->dlp.fImportByName && info->dlp.szProcName) {
      MultiByteToWideChar(CP_ACP, 0, info->dlp.szProcName, -1, procName, 128);
    }
    _snwprintf(FailureText, kFailureChars,
               u"ゲームエンジン \"%s\" に関数 \"%s\" がありません。\n"
               u"エンジンの版が合っていません。",
               dllName, procName);
  }
  FailureText[kFailureChars - 1] = 0;
  LoadFailed.store(true);
  OutputDebugStringW(FailureText);
  OutputDebugStringW(u"\n");
}

}  // namespace

void InstallEngineLoader() {
  g_pfnDliNotifyHook2 = &PluginDelayLoadHook;
  g_pfnWinportDelayLoadFailed = &OnEngineImportFailed;
}

bool EngineLoadFailed() { return LoadFailed.load(); }
const WCHAR* EngineLoadFailureText() { return FailureText; }

#define ENGINE_IMPORT(ret, name, params, args) WINPORT_DELAY_IMPORT("Velmoria.dll", ret, name, params, args)
#define ENGINE_IMPORT_VOID(name, params, args) WINPORT_DELAY_IMPORT_VOID("Velmoria.dll", name, params, args)

ENGINE_IMPORT(int, SetScripterModule, (const WCHAR* name), (name))
ENGINE_IMPORT(int, SetSoundModule, (const WCHAR* name), (name))
ENGINE_IMPORT(int, InitializeStream, (), ())
ENGINE_IMPORT_VOID(TerminateStream, (), ())
ENGINE_IMPORT(int, InitializeDesplay, (HWND window, int bufferingMode), (window, bufferingMode))
ENGINE_IMPORT_VOID(TerminateDesplay, (), ())
ENGINE_IMPORT_VOID(SetEnlargeMode, (unsigned mode), (mode))
ENGINE_IMPORT_VOID(SetWindowMode, (unsigned mode), (mode))
ENGINE_IMPORT(int, ChangeWindowMode, (unsigned mode), (mode))
ENGINE_IMPORT(int, GetWindowMode, (), ())
ENGINE_IMPORT(int, GetBufferingMode, (), ())
ENGINE_IMPORT(int, NotifyFrameBuffer, (), ())
ENGINE_IMPORT(int, InitializeScripter, (int argument), (argument))
ENGINE_IMPORT_VOID(TerminateScripter, (), ())
ENGINE_IMPORT(DWORD, SetMaxFPS, (unsigned fps), (fps))
ENGINE_IMPORT(int, MouseDown, (int buttons, int x, int y), (buttons, x, y))
ENGINE_IMPORT(int, MouseUp, (int buttons, int x, int y), (buttons, x, y))
ENGINE_IMPORT(int, MouseMove, (int x, int y), (x, y))
ENGINE_IMPORT(int, MouseWheel, (int delta), (delta))
ENGINE_IMPORT(int, KeyDown, (int key), (key))
ENGINE_IMPORT(int, KeyUp, (int key), (key))
ENGINE_IMPORT(int, Exit, (), ())
