// The transition tests' layer module (see TransitionTestLayer.h).
#include "TransitionTestLayer.h"

#include <cstdlib>
#include <cstring>

#include <velmoria/Export.h>
#include <velmoria/Layer.h>
#include <velmoria/Modules.h>

namespace {

// One instance serves every layer of this module. It is read when a layer is created or sized, so
// a change a test makes through the exported pointer does not touch the pixels of existing layers.
TransitionTestLayerControl Control{0xFF000000u, 0, 0, {}};

// The Layer must stay the first member: Data casts a Layer pointer straight to its Record, and the
// engine sees only the Layer.
struct Record {
  Layer layer;
  uint32_t* pixels;
  uint8_t** rows;  // one per row of the height, then null
  int32_t failLock;
};

Record* Data(Layer* layer) { return reinterpret_cast<Record*>(layer); }

const WCHAR* ClassId() { return u"Dawnlace.Test.TransitionLayer"; }

void FreePixels(Record* r) {
  std::free(r->pixels);
  std::free(r->rows);
  r->pixels = nullptr;
  r->rows = nullptr;
}

// Resizing drops the old content and fills the new pixels with the current newPixels. A zero or
// negative size leaves the layer without pixels, and its Lock then answers 0.
void SetSizeSlot(Layer* layer, int width, int height) {
  if (layer == nullptr) return;
  Record* r = Data(layer);
  FreePixels(r);
  layerhead::SetSize(layer, width, height);
  if (width <= 0 || height <= 0) return;
  r->pixels = static_cast<uint32_t*>(std::malloc(size_t(width) * size_t(height) * 4));
  // The zeroed extra entry is the closing null: a height of 300 gives 301 entries.
  r->rows = static_cast<uint8_t**>(std::calloc(size_t(height) + 1, sizeof(uint8_t*)));
  // If either allocation fails both are dropped, so pixels and rows are always both set or both
  // null.
  if (r->pixels == nullptr || r->rows == nullptr) {
    FreePixels(r);
    return;
  }
  for (size_t i = 0; i < size_t(width) * size_t(height); ++i) r->pixels[i] = Control.newPixels;
  for (int y = 0; y < height; ++y) r->rows[y] = reinterpret_cast<uint8_t*>(r->pixels + size_t(y) * size_t(width));
}

// Returns 1 only when the last reference goes. The name and pixels are reached through the record,
// so they are freed before it.
int ReleaseSlot(Layer* layer) {
  if (layer == nullptr) return 0;
  if (--layer->head.refCount != 0) return 0;
  layerhead::FreeName(layer);
  FreePixels(Data(layer));
  std::free(layer);
  return 1;
}

int DrawSlot(Layer* layer, Layer* destination, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) {
  if (layer == nullptr || destination == nullptr) return 0;
  // Draws past the array's end are counted but not stored, so drawCount can exceed the number of
  // valid entries.
  if (Control.drawCount < kTransitionTestMaxDraws) {
    Control.draws[Control.drawCount] = TransitionTestDraw{layer->head.width, layer->head.height, layer->head.alpha,
                                                         dx, dy, dw, dh, sx, sy, sw, sh};
  }
  ++Control.drawCount;
  return 1;
}

intptr_t InvokeSlot(Layer* layer, const WCHAR* command, intptr_t param1, intptr_t param2) {
  if (layer == nullptr) return 0;
  Record* r = Data(layer);
  if (IsLayerCommand(command, u"Lock")) {
    if (r->failLock != 0 || r->pixels == nullptr) return 0;
    // The row pitch in bytes: a layer 800 wide answers 3200. Both out pointers may be null.
    if (param1 != 0) *reinterpret_cast<int*>(param1) = layer->head.width * 4;
    if (param2 != 0) *reinterpret_cast<int*>(param2) = 21;  // A8R8G8B8
    return reinterpret_cast<intptr_t>(r->pixels);
  }
  if (IsLayerCommand(command, u"GetLineBuffer")) return reinterpret_cast<intptr_t>(r->rows);
  if (IsLayerCommand(command, u"Unlock")) return 1;
  if (IsLayerCommand(command, u"FailLock")) {
    r->failLock = param1 != 0 ? 1 : 0;
    return 1;
  }
  if (IsLayerCommand(command, u"FillRect")) {
    if (r->pixels == nullptr) return 0;
    // Fills the whole layer with the low 32 bits of param2; param1 is not read.
    for (size_t i = 0; i < size_t(layer->head.width) * size_t(layer->head.height); ++i)
      r->pixels[i] = uint32_t(param2);
    return 1;
  }
  return 0;
}

void FillTemplate(Layer* layer) {
  // Zeroing the whole Record makes pixels and rows null, which the first SetSize relies on when it
  // frees them.
  std::memset(static_cast<void*>(layer), 0, sizeof(Record));
  layerhead::InstallAccessors(layer);
  layerhead::Initialize(layer);
  layer->Release = &ReleaseSlot;
  layer->GetClassId = &ClassId;
  layer->SetSize = &SetSizeSlot;
  layer->Draw = &DrawSlot;
  layer->Invoke = &InvokeSlot;
}

}  // namespace

MODULE_EXPORT TransitionTestLayerControl* GetTransitionTestLayerControl() { return &Control; }

MODULE_EXPORT int Initialize(d3d9::ID3d9Manager*, int) { return 1; }

MODULE_EXPORT void Terminate() {}

MODULE_EXPORT Layer* InstantiationLayer(int x, int y, int width, int height) {
  auto* layer = static_cast<Layer*>(std::calloc(1, sizeof(Record)));
  if (layer == nullptr) return nullptr;
  FillTemplate(layer);
  // Copied once at creation; from then on only the layer's own FailLock command changes it.
  Data(layer)->failLock = Control.failLock;
  layer->SetPosition(layer, x, y);
  layer->SetSize(layer, width, height);
  return layer;
}
