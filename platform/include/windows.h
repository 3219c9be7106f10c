#pragma once
// The Windows-shaped interface of the platform layer: every family the
// system's code calls. Each family lives in its own header under winport/.
#include "winport/types.h"
#if __has_include("winport/errors.h")
#include "winport/errors.h"
#endif
#if __has_include("winport/wstr.h")
#include "winport/wstr.h"
#endif
#if __has_include("winport/sync.h")
#include "winport/sync.h"
#endif
#if __has_include("winport/module.h")
#include "winport/module.h"
#endif
#if __has_include("winport/strconv.h")
#include "winport/strconv.h"
#endif
#if __has_include("winport/timer.h")
#include "winport/timer.h"
#endif
#if __has_include("winport/sysinfo.h")
#include "winport/sysinfo.h"
#endif
#if __has_include("winport/user.h")
#include "winport/user.h"
#endif
#if __has_include("winport/file.h")
#include "winport/file.h"
#endif
#if __has_include("winport/gdi.h")
#include "winport/gdi.h"
#endif
#if __has_include("winport/com.h")
#include "winport/com.h"
#endif
