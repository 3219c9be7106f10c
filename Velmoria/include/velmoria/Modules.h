#pragma once
// Entry points of the modules the engine loads, as the engine calls them.
#include <cstdint>

#include "velmoria/Export.h"
#include "velmoria/Layer.h"

struct SoundInstance;
namespace d3d9 {
class ID3d9Manager;
}

// Script module.
typedef int (*ScriptInitializeProc)(int argument, Layer* rootLayer);
typedef void (*ScriptTerminateProc)();
typedef int (*ScriptUpdateFrameProc)();
typedef void (*ScriptOnMouseButtonProc)(int buttons, int x, int y);
typedef void (*ScriptOnMouseMoveProc)(int x, int y);
typedef void (*ScriptOnMouseWheelProc)(int delta);
typedef void (*ScriptOnKeyProc)(int key);
typedef void (*ScriptOnExitProc)();
typedef int (*ScriptSaveLoadProc)(int slot);
typedef int (*ScriptCanProc)();

// Sound module.
typedef int (*SoundInitializeProc)(HWND window);
typedef void (*SoundTerminateProc)();
typedef void (*SoundUpdateFrameProc)();
typedef SoundInstance* (*SoundCreateInstanceProc)(const WCHAR* path);
typedef int (*SoundDestroyInstanceProc)(SoundInstance* instance);

// Layer plug-in.
typedef int (*LayerModuleInitializeProc)(d3d9::ID3d9Manager* manager, int reserved);
typedef void (*LayerModuleTerminateProc)();
typedef int (*LayerModuleGetTemplateSizeProc)();
typedef Layer* (*LayerModuleInitTemplateProc)(Layer* buffer);
typedef Layer* (*LayerModuleInstantiationProc)(int x, int y, int width, int height);
