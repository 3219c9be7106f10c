#pragma once
// The platform layer's test API (umbrella): include this in tests.
#include "windows.h"
#include "winport/test_core.h"
#include "winport/test_gdi.h"
