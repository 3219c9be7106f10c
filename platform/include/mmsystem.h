#pragma once
// Windows multimedia system header: the timer functions of the platform
// clock (see winport/timer.h for their rules), the wave format record and
// multimedia file I/O on memory (winport/mmio.h).
#include "winport/timer.h"
#include "winport/waveformat.h"
#include "winport/mmio.h"
