#pragma once
// The layer record shared by the engine and every layer module: 23 function
// slots in a fixed order, the common data head, then the making module's
// own data. Slots are pointer-sized; Invoke takes and returns intptr_t.
#include <cstddef>
#include <cstdint>

#include <windows.h>

struct Layer;

enum LayerBlendMode : int32_t {
  BlendCopy = 0,
  BlendMasked = 1,
  BlendAlpha = 2,
};

enum SurfaceType : int32_t {
  SurfaceRenderTarget = 1,
  SurfaceTexture = 3,
  SurfaceBackBufferCopy = 4,
  SurfaceBackBufferFormat = 5,
};

// The common data head, identical in every module's record.
struct LayerHead {
  WCHAR* name;        // owned, 260 characters, or null
  int32_t refCount;   // 1 at creation; Release decrements it
  int32_t reserved0;
  Layer* maskLayer;   // the built-in layer's masked blend reads it
  int32_t x, y;
  int32_t width, height;
  int32_t blendMode;  // LayerBlendMode
  int32_t visible;
  int32_t reserved1;
  uint8_t alpha;
};

typedef int (*LayerReserved0Proc)();
typedef int (*LayerReleaseProc)(Layer* layer);
typedef void (*LayerSetNameProc)(Layer* layer, const WCHAR* name);
typedef const WCHAR* (*LayerGetNameProc)(Layer* layer);
typedef const WCHAR* (*LayerGetClassIdProc)();
typedef void (*LayerReservedProc)(Layer* layer);
typedef void (*LayerSetMaskLayerProc)(Layer* layer, Layer* mask);
typedef Layer* (*LayerGetMaskLayerProc)(Layer* layer);
typedef void (*LayerSetPositionProc)(Layer* layer, int x, int y);
typedef int (*LayerGetIntProc)(Layer* layer);
typedef void (*LayerSetSizeProc)(Layer* layer, int width, int height);
typedef void (*LayerSetIntProc)(Layer* layer, int value);
typedef void (*LayerSetAlphaProc)(Layer* layer, uint8_t alpha);
typedef uint8_t (*LayerGetAlphaProc)(Layer* layer);
// The layer is the source; the destination is the second argument.
typedef int (*LayerDrawProc)(Layer* layer, Layer* destination, int dx, int dy, int dw, int dh,
                             int sx, int sy, int sw, int sh);
typedef intptr_t (*LayerInvokeProc)(Layer* layer, const WCHAR* command, intptr_t param1,
                                    intptr_t param2);

struct Layer {
  LayerReserved0Proc Reserved0;        // 0
  LayerReleaseProc Release;            // 1
  LayerSetNameProc SetName;            // 2
  LayerGetNameProc GetName;            // 3
  LayerGetClassIdProc GetClassId;      // 4
  LayerReservedProc Reserved5;         // 5 (left null)
  LayerReservedProc Reserved6;         // 6 (left null)
  LayerSetMaskLayerProc SetMaskLayer;  // 7
  LayerGetMaskLayerProc GetMaskLayer;  // 8
  LayerSetPositionProc SetPosition;    // 9
  LayerGetIntProc GetX;                // 10
  LayerGetIntProc GetY;                // 11
  LayerSetSizeProc SetSize;            // 12
  LayerGetIntProc GetWidth;            // 13
  LayerGetIntProc GetHeight;           // 14
  LayerSetIntProc SetVisible;          // 15
  LayerGetIntProc GetVisible;          // 16
  LayerSetAlphaProc SetAlpha;          // 17
  LayerGetAlphaProc GetAlpha;          // 18
  LayerSetIntProc SetBlendMode;        // 19
  LayerGetIntProc GetBlendMode;        // 20
  LayerDrawProc Draw;                  // 21
  LayerInvokeProc Invoke;              // 22
  LayerHead head;
};

// The first three words behind the current module's record in a layer of an
// extending plug-in (font, movie).
struct LayerExtensionHead {
  LayerReleaseProc savedRelease;
  LayerDrawProc savedDraw;
  LayerInvokeProc savedInvoke;
};

constexpr size_t kLayerSlotCount = 23;

// Slot n sits at n pointer widths; the head follows the last slot. Every
// module includes this header, so the order is the same in all of them.
static_assert(offsetof(Layer, Release) == 1 * sizeof(void*));
static_assert(offsetof(Layer, GetClassId) == 4 * sizeof(void*));
static_assert(offsetof(Layer, SetMaskLayer) == 7 * sizeof(void*));
static_assert(offsetof(Layer, SetSize) == 12 * sizeof(void*));
static_assert(offsetof(Layer, SetAlpha) == 17 * sizeof(void*));
static_assert(offsetof(Layer, Draw) == 21 * sizeof(void*));
static_assert(offsetof(Layer, Invoke) == 22 * sizeof(void*));
static_assert(offsetof(Layer, head) == kLayerSlotCount * sizeof(void*));
static_assert(offsetof(LayerHead, name) == 0);
static_assert(offsetof(LayerHead, refCount) == 8);
static_assert(offsetof(LayerHead, maskLayer) == 16);
static_assert(offsetof(LayerHead, x) == 24);
static_assert(offsetof(LayerHead, width) == 32);
static_assert(offsetof(LayerHead, blendMode) == 40);
static_assert(offsetof(LayerHead, visible) == 44);
static_assert(offsetof(LayerHead, alpha) == 52);
static_assert(sizeof(LayerExtensionHead) == 3 * sizeof(void*));
