#pragma once
// Delay-loaded imports: an importer calls a library's exports through
// thunks that load the library and resolve the export at the first call.
//
// Use, in one source file of the importer:
//
//   #include <delayimp.h>
//   #include "Velmoria.h"            // declares the exports normally
//   WINPORT_DELAY_IMPORT("Velmoria.dll", int, SetScripterModule,
//                        (const WCHAR* name), (name))
//   WINPORT_DELAY_IMPORT_VOID("Velmoria.dll", TerminateScripter, (), ())
//
// Each macro defines the function with the given name and signature in the
// importer (the importer does not link the library). Its first call runs
// WinportDelayLoadHelper, which follows the Windows delay-load order:
//  1. the notify hook (g_pfnDliNotifyHook2, if set) with dliStartProcessing;
//     a non-null result is used as the function;
//  2. if the library is not loaded yet by an earlier thunk: the hook with
//     dliNotePreLoadLibrary; a null result falls back to
//     LoadLibraryA(szDll) (the plain name: the executable's folder, then the
//     loader's search); still null: the failure hook (g_pfnDliFailureHook2)
//     with dliFailLoadLib, which may return a module;
//  3. the hook with dliNotePreGetProcAddress; null falls back to
//     GetProcAddress; still null: the failure hook with dliFailGetProc,
//     which may return the function;
//  4. the hook with dliNoteEndProcessing.
// The library handle and each resolved function are cached (thread-safe).
//
// When the library or the export cannot be had, the importer's failure
// handler (g_pfnWinportDelayLoadFailed) runs with the DelayLoadInfo
// (dwLastError set); the default writes a line to the debugger output. The
// thunk then returns a value-initialised result (0, null) without calling
// anything; a later call tries again. Nothing aborts the process.
//
// The hooks are process-wide: the importer installs them before its first
// delay-imported call, e.g. at the start of its entry point:
//   g_pfnDliNotifyHook2 = PluginDelayLoadHook;
#include "winport/types.h"

typedef struct DelayLoadProc {
  BOOL fImportByName;
  union {
    LPCSTR szProcName;
    DWORD dwOrdinal;
  };
} DelayLoadProc;

typedef struct DelayLoadInfo {
  DWORD cb;           // size of this record
  const void* pidd;   // the import record (WinportDelayImport*)
  FARPROC* ppfn;      // where the resolved function is stored
  LPCSTR szDll;       // name of the library, e.g. "Velmoria.dll"
  DelayLoadProc dlp;  // the export being resolved (always by name here)
  HMODULE hmodCur;    // the library once loaded
  FARPROC pfnCur;     // the function once resolved
  DWORD dwLastError;  // the error of a failed load or resolution
} DelayLoadInfo, *PDelayLoadInfo;

enum {
  dliStartProcessing,
  dliNoteStartProcessing = dliStartProcessing,
  dliNotePreLoadLibrary,
  dliNotePreGetProcAddress,
  dliFailLoadLib,
  dliFailGetProc,
  dliNoteEndProcessing,
};

typedef FARPROC(WINAPI* PfnDliHook)(unsigned dliNotify, PDelayLoadInfo pdli);

// The process-wide hooks (null by default). Each name is an lvalue (the
// storage lives in the platform library and is reached through a function,
// so that every module sees the same variable).
WINBASEAPI PfnDliHook* WINAPI WinportDliNotifyHookSlot(void);
WINBASEAPI PfnDliHook* WINAPI WinportDliFailureHookSlot(void);
#define g_pfnDliNotifyHook2 (*WinportDliNotifyHookSlot())
#define g_pfnDliFailureHook2 (*WinportDliFailureHookSlot())

// The importer's handler for an import that cannot be resolved (after the
// failure hook). Default: a line on the debugger output.
typedef void(WINAPI* PfnWinportDelayLoadFailed)(PDelayLoadInfo pdli);
WINBASEAPI PfnWinportDelayLoadFailed* WINAPI WinportDelayLoadFailedSlot(void);
#define g_pfnWinportDelayLoadFailed (*WinportDelayLoadFailedSlot())

// One delay-imported function of the importer (a static record per thunk).
typedef struct WinportDelayImport {
  LPCSTR szDll;
  LPCSTR szProcName;
  FARPROC pfn;  // cached; accessed atomically by the helper
} WinportDelayImport;

// Resolves one import as described above; NULL when it cannot.
WINBASEAPI FARPROC WINAPI WinportDelayLoadHelper(WinportDelayImport* pImport);
// Forgets the cached library handles (they are not freed); for tests.
WINBASEAPI void WINAPI WinportDelayLoadReset(void);

#ifdef __cplusplus
#include <type_traits>
namespace winport::delay {
template <typename R>
inline R Fallback() {
  if constexpr (!std::is_void_v<R>) return R{};
}
}  // namespace winport::delay
#endif

#define WINPORT_DELAY_IMPORT(dll, ret, name, params, args)                                       \
  ret name params {                                                                              \
    static WinportDelayImport winportImport_ = {dll, #name, nullptr};                            \
    auto winportFn_ = reinterpret_cast<ret(*) params>(                                            \
        reinterpret_cast<void (*)()>(WinportDelayLoadHelper(&winportImport_)));                  \
    if (!winportFn_) return ::winport::delay::Fallback<ret>();                                  \
    return winportFn_ args;                                                                      \
  }
#define WINPORT_DELAY_IMPORT_VOID(dll, name, params, args) WINPORT_DELAY_IMPORT(dll, void, name, params, args)
