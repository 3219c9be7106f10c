#pragma once
// Windows multimedia system header: the timer functions of the platform
// clock (see winport/timer.h for their rules).
#include "winport/timer.h"
