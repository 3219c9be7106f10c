#pragma once
// The platform layer's test API (umbrella): include this in tests.
#include "windows.h"
#include "winport/test_core.h"
#if __has_include("winport/test_gdi.h")
#include "winport/test_gdi.h"
#endif
#if __has_include("winport/test_file.h")
#include "winport/test_file.h"
#endif
#if __has_include("winport/test_com.h")
#include "winport/test_com.h"
#endif
#if __has_include("winport/test_d3d9.h")
#include "winport/test_d3d9.h"
#endif
#if __has_include("winport/test_ddraw.h")
#include "winport/test_ddraw.h"
#endif
#if __has_include("winport/test_audio.h")
#include "winport/test_audio.h"
#endif
#if __has_include("winport/test_dsound.h")
#include "winport/test_dsound.h"
#endif
#if __has_include("winport/test_dshow.h")
#include "winport/test_dshow.h"
#endif
#if __has_include("winport/test_gdiplus.h")
#include "winport/test_gdiplus.h"
#endif
