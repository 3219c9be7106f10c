/*
 * Pins the Windows type names to fixed widths, since long is 8 bytes on this target and would
 * change struct layouts and wraparound. Handles and message parameters are pointer-sized, and the
 * word macros near the end split and join 16-bit halves of such values. The closing static_asserts
 * stop the build if a basic width drifts.
 */
#pragma once
// Base types of the Windows-shaped interface, sized for x86-64 Linux.
// Wide text is UTF-16: WCHAR is char16_t and literals are written u"...".
#include <cstddef>
#include <cstdint>

#include "winport/export.h"

typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint8_t BOOLEAN;
typedef uint16_t WORD;
typedef uint32_t DWORD;   // 32 bits, as on Windows (not unsigned long)
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORD64;
typedef uint64_t DWORDLONG;
typedef float FLOAT;
typedef char CHAR;
typedef char16_t WCHAR;
typedef uint16_t ATOM;

typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef ULONG_PTR DWORD_PTR;
typedef ULONG_PTR SIZE_T;
typedef LONG_PTR SSIZE_T;

typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
// Signed, so a code with the top bit set is negative and a sign test tells failure from success.
typedef LONG HRESULT;

typedef void VOID;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef LONG* LPLONG;
typedef BOOL* LPBOOL;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;

// Handles are opaque pointers; each kind is its own type, as with STRICT.
#define WINPORT_DECLARE_HANDLE(name) \
  struct name##__ { int unused; };   \
  typedef struct name##__* name
typedef void* HANDLE;
typedef HANDLE* LPHANDLE;
// Passing an HDC where an HWND is expected fails to compile, yet either converts to HANDLE without
// a cast.
WINPORT_DECLARE_HANDLE(HWND);
WINPORT_DECLARE_HANDLE(HINSTANCE);
WINPORT_DECLARE_HANDLE(HICON);
WINPORT_DECLARE_HANDLE(HMENU);
WINPORT_DECLARE_HANDLE(HDC);
WINPORT_DECLARE_HANDLE(HBITMAP);
WINPORT_DECLARE_HANDLE(HBRUSH);
WINPORT_DECLARE_HANDLE(HPEN);
WINPORT_DECLARE_HANDLE(HFONT);
WINPORT_DECLARE_HANDLE(HRGN);
WINPORT_DECLARE_HANDLE(HMONITOR);
typedef HANDLE HGDIOBJ;
typedef HICON HCURSOR;
typedef HINSTANCE HMODULE;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;

typedef INT_PTR (*FARPROC)();

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
// All bits set rather than null, so a null test does not catch it.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define MAX_PATH 260

typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT, *PRECT, *LPRECT;
typedef const RECT* LPCRECT;

typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT, *PPOINT, *LPPOINT;

typedef struct tagSIZE {
  LONG cx;
  LONG cy;
} SIZE, *PSIZE, *LPSIZE;

// The halves overlay QuadPart in little-endian order: QuadPart 0x100000002 reads as HighPart 1,
// LowPart 2.
typedef union _LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
} LARGE_INTEGER;

typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *LPFILETIME;

typedef struct _GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID, IID, CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
// The result is unsigned: 0xFF880000 gives 65416, and signed data needs a cast to short, giving
// -120.
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
#define HIBYTE(w) ((BYTE)((((DWORD_PTR)(w)) >> 8) & 0xff))
// Masking each half keeps a negative low part out of the high one: MAKELONG(-1, 2) is 0x0002FFFF.
#define MAKELONG(a, b) ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) << 16))
// Going through DWORD zero-extends to 64 bits; a high word of 0x8000 would otherwise fill the
// upper half with ones.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))

static_assert(sizeof(WCHAR) == 2, "wide text is UTF-16");
static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4, "Windows widths");
static_assert(sizeof(RECT) == 16, "RECT layout");
