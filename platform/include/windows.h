#pragma once
// The Windows-shaped interface of the platform layer: every family the
// system's code calls. Each family lives in its own header under winport/.
#include "winport/types.h"
#include "winport/errors.h"
#include "winport/wstr.h"
#include "winport/sync.h"
#include "winport/module.h"
#include "winport/strconv.h"
#include "winport/timer.h"
#include "winport/sysinfo.h"
#include "winport/volume.h"
#include "winport/user.h"
#include "winport/file.h"
#include "winport/gdi.h"
#include "winport/com.h"
