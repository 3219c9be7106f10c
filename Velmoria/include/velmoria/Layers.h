#pragma once
// Layer exports: creation by module name, destruction, templates, module
// and plug-in folder names, drawing, filling, loading and saving images.
#include <cstdint>

#include "velmoria/Export.h"
#include "velmoria/Layer.h"

struct StreamHandle;

VELMORIA_API Layer* CreateLayer(const WCHAR* moduleName, int x, int y, int width, int height);
VELMORIA_API int DestroyLayer(Layer* layer);
VELMORIA_API int GetTemplateLayerSize();
VELMORIA_API void GetTemplateLayer(Layer* buffer);
VELMORIA_API const WCHAR* GetLayerModule();
VELMORIA_API int SetLayerModule(const WCHAR* name);
VELMORIA_API const WCHAR* GetPluginPath();
VELMORIA_API int SetPluginPath(const WCHAR* folder);

VELMORIA_API void DrawLayer(Layer* destination, Layer* source);
VELMORIA_API void DrawLayerAlpha(Layer* destination, Layer* source, uint8_t alpha);
VELMORIA_API void DrawLayerXY(Layer* destination, Layer* source, int x, int y);
VELMORIA_API void DrawLayerXYAlpha(Layer* destination, Layer* source, int x, int y, uint8_t alpha);
VELMORIA_API void DrawLayerXYWH(Layer* destination, Layer* source, int dx, int dy, int dw, int dh,
                                int sx, int sy, int sw, int sh);
VELMORIA_API void DrawLayerXYWHAlpha(Layer* destination, Layer* source, int dx, int dy, int dw,
                                     int dh, int sx, int sy, int sw, int sh, uint8_t alpha);
VELMORIA_API int FillRectLayer(Layer* layer, const RECT* rect, uint32_t color);
VELMORIA_API int LoadImageLayer(Layer* layer, const WCHAR* path);
VELMORIA_API int LoadImageLayerFromStream(Layer* layer, StreamHandle* stream);
VELMORIA_API int SaveImageLayer(Layer* layer, const WCHAR* path);
VELMORIA_API int SaveImageLayerToStream(Layer* layer, StreamHandle* stream);
