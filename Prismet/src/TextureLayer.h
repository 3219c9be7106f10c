#pragma once
// The texture layer record: the 23 slots and the common head, then this
// module's data. Shared by the plug-in's sources and its tests.
#include <cstdint>

#include <d3d9.h>

#include <velmoria/D3d9Manager.h>
#include <velmoria/Layer.h>

#include "Texture.h"

namespace prismet {

struct TextureLayerData {
  d3d9::Texture* texture;  // owned pixel storage
  void* lockBits;          // first byte of the texture locked by "Lock"
  int32_t lockWidth;       // the lock's (power-of-two) width, 0 when unlocked
  int32_t lockHeight;
  D3DFORMAT lockFormat;
  int32_t lockPitch;
  uint8_t** rows;          // one pointer per locked row of the layer, or null
};

struct TextureLayerRecord {
  Layer layer;
  TextureLayerData data;
};

// The class identifier of every texture layer.
extern const WCHAR kTextureLayerClassId[];

// The manager kept by Initialize (null until then).
d3d9::ID3d9Manager* KeptManager();
// Keeps manager when it is not null and none is kept yet; true when kept.
bool KeepManager(d3d9::ID3d9Manager* manager);
// Forgets the kept manager (tests only: the plug-in keeps one for its life).
void ForgetManagerForTests();

int TemplateSize();
Layer* InitTemplate(Layer* buffer);
Layer* Instantiate(int x, int y, int width, int height);

// The Draw slot, and its path onto the Direct3D screen layer.
int TextureLayerDraw(Layer* src, Layer* dst, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh);
int DrawToScreenLayer(Layer* src, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh);

inline TextureLayerData* DataOf(Layer* layer) { return &reinterpret_cast<TextureLayerRecord*>(layer)->data; }

}  // namespace prismet
