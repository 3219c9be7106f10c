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
// extending plug-in (font, movie); see velmoria/LayerExtension.h for how such
// a layer is made and how its extension is found again.
struct LayerExtensionHead {
  LayerReleaseProc savedRelease;
  LayerDrawProc savedDraw;
  LayerInvokeProc savedInvoke;
};

constexpr size_t kLayerSlotCount = 23;

// Slot n sits at n pointer widths; the head follows the last slot. Every
// module includes this header, so the order is the same in all of them.
#define VELMORIA_LAYER_SLOT_AT(slot, index) \
  static_assert(offsetof(Layer, slot) == (index) * sizeof(void*), "slot " #slot " moved")
VELMORIA_LAYER_SLOT_AT(Reserved0, 0);
VELMORIA_LAYER_SLOT_AT(Release, 1);
VELMORIA_LAYER_SLOT_AT(SetName, 2);
VELMORIA_LAYER_SLOT_AT(GetName, 3);
VELMORIA_LAYER_SLOT_AT(GetClassId, 4);
VELMORIA_LAYER_SLOT_AT(Reserved5, 5);
VELMORIA_LAYER_SLOT_AT(Reserved6, 6);
VELMORIA_LAYER_SLOT_AT(SetMaskLayer, 7);
VELMORIA_LAYER_SLOT_AT(GetMaskLayer, 8);
VELMORIA_LAYER_SLOT_AT(SetPosition, 9);
VELMORIA_LAYER_SLOT_AT(GetX, 10);
VELMORIA_LAYER_SLOT_AT(GetY, 11);
VELMORIA_LAYER_SLOT_AT(SetSize, 12);
VELMORIA_LAYER_SLOT_AT(GetWidth, 13);
VELMORIA_LAYER_SLOT_AT(GetHeight, 14);
VELMORIA_LAYER_SLOT_AT(SetVisible, 15);
VELMORIA_LAYER_SLOT_AT(GetVisible, 16);
VELMORIA_LAYER_SLOT_AT(SetAlpha, 17);
VELMORIA_LAYER_SLOT_AT(GetAlpha, 18);
VELMORIA_LAYER_SLOT_AT(SetBlendMode, 19);
VELMORIA_LAYER_SLOT_AT(GetBlendMode, 20);
VELMORIA_LAYER_SLOT_AT(Draw, 21);
VELMORIA_LAYER_SLOT_AT(Invoke, 22);
#undef VELMORIA_LAYER_SLOT_AT
static_assert(offsetof(Layer, head) == kLayerSlotCount * sizeof(void*));
static_assert(offsetof(LayerHead, name) == 0);
static_assert(offsetof(LayerHead, refCount) == 8);
static_assert(offsetof(LayerHead, reserved0) == 12);
static_assert(offsetof(LayerHead, maskLayer) == 16);
static_assert(offsetof(LayerHead, x) == 24);
static_assert(offsetof(LayerHead, y) == 28);
static_assert(offsetof(LayerHead, width) == 32);
static_assert(offsetof(LayerHead, height) == 36);
static_assert(offsetof(LayerHead, blendMode) == 40);
static_assert(offsetof(LayerHead, visible) == 44);
static_assert(offsetof(LayerHead, reserved1) == 48);
static_assert(offsetof(LayerHead, alpha) == 52);
static_assert(sizeof(LayerHead) == 56);
static_assert(sizeof(Layer) == kLayerSlotCount * sizeof(void*) + sizeof(LayerHead));
static_assert(sizeof(LayerExtensionHead) == 3 * sizeof(void*));

// Name buffers of the head hold 260 wide characters: at most 259 and the end.
constexpr size_t kLayerNameCapacity = 260;
// Commands and class identifiers are compared over at most this many
// characters.
constexpr size_t kLayerCommandLength = 260;

// True when a command text equals name, compared character by character over
// at most kLayerCommandLength characters, case mattering.
inline bool IsLayerCommand(const WCHAR* command, const WCHAR* name) {
  if (command == nullptr || name == nullptr) return false;
  for (size_t i = 0; i < kLayerCommandLength; ++i) {
    if (command[i] != name[i]) return false;
    if (command[i] == 0) return true;
  }
  return true;
}

// The accessors of the common head, shared by every module that makes
// layers. They are inline, so each module compiles its own copy and the name
// buffer is allocated and freed by the module that owns the record.
namespace layerhead {

inline void FreeName(Layer* layer) {
  if (layer == nullptr) return;
  delete[] layer->head.name;
  layer->head.name = nullptr;
}

inline int Reserved0() { return 0; }

// Replaces the name with a copy of at most 259 characters; the previous
// buffer is freed. A null name clears it.
inline void SetName(Layer* layer, const WCHAR* name) {
  if (layer == nullptr) return;
  FreeName(layer);
  if (name == nullptr) return;
  WCHAR* copy = new WCHAR[kLayerNameCapacity]();
  for (size_t i = 0; i + 1 < kLayerNameCapacity && name[i] != 0; ++i) copy[i] = name[i];
  layer->head.name = copy;
}
inline const WCHAR* GetName(Layer* layer) { return layer ? layer->head.name : nullptr; }
inline void SetMaskLayer(Layer* layer, Layer* mask) {
  if (layer) layer->head.maskLayer = mask;
}
inline Layer* GetMaskLayer(Layer* layer) { return layer ? layer->head.maskLayer : nullptr; }
inline void SetPosition(Layer* layer, int x, int y) {
  if (layer == nullptr) return;
  layer->head.x = x;
  layer->head.y = y;
}
inline int GetX(Layer* layer) { return layer ? layer->head.x : 0; }
inline int GetY(Layer* layer) { return layer ? layer->head.y : 0; }
inline void SetSize(Layer* layer, int width, int height) {
  if (layer == nullptr) return;
  layer->head.width = width;
  layer->head.height = height;
}
inline int GetWidth(Layer* layer) { return layer ? layer->head.width : 0; }
inline int GetHeight(Layer* layer) { return layer ? layer->head.height : 0; }
inline void SetVisible(Layer* layer, int visible) {
  if (layer) layer->head.visible = visible;
}
inline int GetVisible(Layer* layer) { return layer ? layer->head.visible : 0; }
inline void SetAlpha(Layer* layer, uint8_t alpha) {
  if (layer) layer->head.alpha = alpha;
}
inline uint8_t GetAlpha(Layer* layer) { return layer ? layer->head.alpha : 0; }
inline void SetBlendMode(Layer* layer, int mode) {
  if (layer) layer->head.blendMode = mode;
}
inline int GetBlendMode(Layer* layer) { return layer ? layer->head.blendMode : 0; }

// The initial head: refCount 1, visible, alpha 255, blend mode 2, the rest 0.
inline void Initialize(Layer* layer) {
  if (layer == nullptr) return;
  layer->head = LayerHead{};
  layer->head.refCount = 1;
  layer->head.blendMode = BlendAlpha;
  layer->head.visible = 1;
  layer->head.alpha = 255;
}

// Installs slots 0, 2, 3 and 7 to 20 as the plain head accessors; slots 5 and
// 6 are left null. The module installs Release, GetClassId, Draw and Invoke
// (and may replace SetSize, GetWidth and GetHeight).
inline void InstallAccessors(Layer* layer) {
  if (layer == nullptr) return;
  layer->Reserved0 = &Reserved0;
  layer->SetName = &SetName;
  layer->GetName = &GetName;
  layer->Reserved5 = nullptr;
  layer->Reserved6 = nullptr;
  layer->SetMaskLayer = &SetMaskLayer;
  layer->GetMaskLayer = &GetMaskLayer;
  layer->SetPosition = &SetPosition;
  layer->GetX = &GetX;
  layer->GetY = &GetY;
  layer->SetSize = &SetSize;
  layer->GetWidth = &GetWidth;
  layer->GetHeight = &GetHeight;
  layer->SetVisible = &SetVisible;
  layer->GetVisible = &GetVisible;
  layer->SetAlpha = &SetAlpha;
  layer->GetAlpha = &GetAlpha;
  layer->SetBlendMode = &SetBlendMode;
  layer->GetBlendMode = &GetBlendMode;
}

}  // namespace layerhead
