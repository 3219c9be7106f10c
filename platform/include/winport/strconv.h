#pragma once
// Code-page conversion.
//
// Code pages served: CP_UTF8 (65001); CP_ACP, CP_OEMCP and CP_THREAD_ACP,
// which are UTF-8 on this platform (GetACP() returns 65001); and 932
// (Japanese Shift-JIS as Windows defines it, through iconv "CP932", where
// 0x5C is the backslash).
//
// Size query: with cchWideChar/cbMultiByte 0 the result is the size needed
// (in characters or bytes), nothing is written. A source length of -1
// includes the terminator in the conversion and in the result.
// Errors: 0 with ERROR_INVALID_PARAMETER (bad arguments or unknown code
// page), ERROR_INSUFFICIENT_BUFFER (output too small; nothing useful is
// written), ERROR_NO_UNICODE_TRANSLATION (invalid input with
// MB_ERR_INVALID_CHARS / WC_ERR_INVALID_CHARS). Without the flag an invalid
// sequence becomes U+FFFD (to wide) or the default character '?' (to
// multi-byte; *lpUsedDefaultChar is then set).
#include "winport/types.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_THREAD_ACP 3
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_COMPOSITECHECK 0x00000200
#define WC_NO_BEST_FIT_CHARS 0x00000400
#define WC_ERR_INVALID_CHARS 0x00000080

WINBASEAPI int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                                          LPWSTR lpWideCharStr, int cchWideChar);
WINBASEAPI int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                                          LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                                          LPBOOL lpUsedDefaultChar);
WINBASEAPI UINT WINAPI GetACP(void);
WINBASEAPI UINT WINAPI GetOEMCP(void);
