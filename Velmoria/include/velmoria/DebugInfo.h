#pragma once
// Error catcher and the debug information overlay.
#include <cstdint>

#include "velmoria/Export.h"

typedef int (*ErrorCatcher)(const WCHAR* source, const WCHAR* text);

VELMORIA_API ErrorCatcher SetErrorCatcher(ErrorCatcher catcher);
VELMORIA_API ErrorCatcher GetErrorCatcher();
VELMORIA_API int ThrowErrorMessage(const WCHAR* source, const WCHAR* format, ...);
VELMORIA_API const WCHAR* GetLastErrorMessage();

VELMORIA_API int GetDebugInfoFlag(unsigned index);
VELMORIA_API void SetDebugInfoFlag(unsigned index, int value);
VELMORIA_API void SetDebugInfoLocation(int x, int y);
VELMORIA_API void SetDebugInfoSize(int width, int height);
VELMORIA_API void SetDebugInfoColor(uint32_t textColor, uint32_t backColor);
