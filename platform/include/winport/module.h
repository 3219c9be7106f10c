#pragma once
// Loading modules (ELF shared objects, named as the system names them,
// e.g. "Script.dll") and resolving their exports.
//
// LoadLibraryExW/LoadLibraryW/LoadLibraryA: dlopen(RTLD_NOW | RTLD_LOCAL).
// A name with a slash (or backslash, taken as a slash) is a path used as
// given, relative to the current directory. A bare name is looked up first
// in the executable's folder, then by the dynamic loader's own search.
// Loading a file that is already loaded returns the same HMODULE and adds
// a reference; FreeLibrary drops one (the file is unloaded with the last).
// Failure: NULL with ERROR_MOD_NOT_FOUND (file missing or not loadable) or
// ERROR_PROC_NOT_FOUND (the file needs a symbol nothing provides); when the
// file exists but cannot be loaded, the loader's reason is written to the
// debugger output. hFile must be NULL; dwFlags is accepted and ignored.
//
// The names of the Windows system libraries ("kernel32.dll", "user32.dll",
// "gdi32.dll", "winmm.dll", ..., any case) name the platform layer itself.
#include "winport/types.h"

#define DONT_RESOLVE_DLL_REFERENCES 0x00000001
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100
#define LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 0x00001000

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004

WINBASEAPI HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
WINBASEAPI HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName);
WINBASEAPI HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName);
// dlsym; NULL with ERROR_PROC_NOT_FOUND when absent, ERROR_INVALID_HANDLE
// for a null module. Ordinals (names below 0x10000) are not served.
WINBASEAPI FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
WINBASEAPI BOOL WINAPI FreeLibrary(HMODULE hLibModule);
// NULL: the executable. A name: a loaded module with that file name (the
// last path component, compared without regard to case); no reference is
// added. NULL with ERROR_MOD_NOT_FOUND when none is loaded.
WINBASEAPI HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName);
WINBASEAPI HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName);
// With GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, lpModuleName is an address
// inside the module wanted (how a library finds its own handle).
WINBASEAPI BOOL WINAPI GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule);
// The full path of the module (NULL: the executable). Returns the length
// copied; when the buffer is too small the path is cut to nSize-1
// characters, terminated, the result is nSize and the last error
// ERROR_INSUFFICIENT_BUFFER: a caller grows its buffer until the result is
// below its size (paths may exceed MAX_PATH).
WINBASEAPI DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
WINBASEAPI DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
