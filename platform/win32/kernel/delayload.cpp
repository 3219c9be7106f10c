// The delay-load helper: resolves one delay-imported function at its first
// call, with the Windows notification order (see delayimp.h).
#include <delayimp.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "win32/internal.h"

namespace {

void WINAPI DefaultDelayLoadFailed(PDelayLoadInfo info) {
  std::string line = "Delay load failed: ";
  line += info->szDll ? info->szDll : "(null)";
  if (info->hmodCur) {
    line += " has no export ";
    line += info->dlp.szProcName ? info->dlp.szProcName : "(null)";
  } else {
    line += " cannot be loaded";
  }
  line += "\n";
  winport::TellPlayer(line);
}

std::mutex g_lock;
std::map<std::string, HMODULE>& Libraries() {
  static auto* m = new std::map<std::string, HMODULE>;
  return *m;
}

PfnDliHook g_notifyHook = nullptr;
PfnDliHook g_failureHook = nullptr;
PfnWinportDelayLoadFailed g_failedHandler = DefaultDelayLoadFailed;

}  // namespace

PfnDliHook* WINAPI WinportDliNotifyHookSlot(void) { return &g_notifyHook; }
PfnDliHook* WINAPI WinportDliFailureHookSlot(void) { return &g_failureHook; }
PfnWinportDelayLoadFailed* WINAPI WinportDelayLoadFailedSlot(void) { return &g_failedHandler; }

FARPROC WINAPI WinportDelayLoadHelper(WinportDelayImport* imp) {
  if (!imp) return nullptr;
  std::atomic_ref<FARPROC> cached(imp->pfn);
  if (FARPROC f = cached.load(std::memory_order_acquire)) return f;

  std::lock_guard<std::mutex> lock(g_lock);
  if (FARPROC f = cached.load(std::memory_order_acquire)) return f;
  DelayLoadInfo dli{};
  dli.cb = sizeof dli;
  dli.pidd = imp;
  dli.ppfn = &imp->pfn;
  dli.szDll = imp->szDll;
  dli.dlp.fImportByName = TRUE;
  dli.dlp.szProcName = imp->szProcName;
  PfnDliHook notify = g_pfnDliNotifyHook2;
  PfnDliHook failure = g_pfnDliFailureHook2;

  FARPROC fn = notify ? notify(dliStartProcessing, &dli) : nullptr;
  if (!fn) {
    auto& libs = Libraries();
    auto it = libs.find(imp->szDll ? imp->szDll : "");
    HMODULE mod = it != libs.end() ? it->second : nullptr;
    if (!mod) {
      if (notify) mod = reinterpret_cast<HMODULE>(notify(dliNotePreLoadLibrary, &dli));
      if (!mod) mod = LoadLibraryA(imp->szDll);
      if (!mod) {
        dli.dwLastError = GetLastError();
        if (failure) mod = reinterpret_cast<HMODULE>(failure(dliFailLoadLib, &dli));
      }
      if (!mod) {
        if (g_pfnWinportDelayLoadFailed) g_pfnWinportDelayLoadFailed(&dli);
        return nullptr;
      }
      libs[imp->szDll ? imp->szDll : ""] = mod;
    }
    dli.hmodCur = mod;
    if (notify) fn = notify(dliNotePreGetProcAddress, &dli);
    if (!fn) fn = GetProcAddress(mod, imp->szProcName);
    if (!fn) {
      dli.dwLastError = GetLastError();
      if (failure) fn = failure(dliFailGetProc, &dli);
    }
    if (!fn) {
      if (g_pfnWinportDelayLoadFailed) g_pfnWinportDelayLoadFailed(&dli);
      return nullptr;
    }
  }
  dli.pfnCur = fn;
  cached.store(fn, std::memory_order_release);
  if (notify) notify(dliNoteEndProcessing, &dli);
  return fn;
}

void WINAPI WinportDelayLoadReset(void) {
  std::lock_guard<std::mutex> lock(g_lock);
  Libraries().clear();
}
