// The texture layer: template, instances, slots and commands.
#include "TextureLayer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace prismet {

const WCHAR kTextureLayerClassId[] = u"Obrenta.Quellwater.Prismet";

namespace {

d3d9::ID3d9Manager* Manager = nullptr;

d3d9::Texture* NewTexture() { return new (std::nothrow) d3d9::Texture(Manager); }

void DestroyTexture(TextureLayerData* d) {
  std::free(d->rows);
  d->rows = nullptr;
  if (d->texture != nullptr) d->texture->Destroy();
  d->texture = nullptr;
}

const WCHAR* TextureLayerGetClassId() { return kTextureLayerClassId; }

int TextureLayerRelease(Layer* layer) {
  if (layer == nullptr) return 0;
  if (--layer->head.refCount != 0) return 0;
  layerhead::FreeName(layer);
  DestroyTexture(DataOf(layer));
  return 1;
}

int TextureLayerReleaseAndFree(Layer* layer) {
  if (TextureLayerRelease(layer) != 1) return 0;
  std::free(layer);
  return 1;
}

void TextureLayerSetSize(Layer* layer, int width, int height) {
  if (layer == nullptr) return;
  TextureLayerData* d = DataOf(layer);
  DestroyTexture(d);
  d->texture = NewTexture();
  // A refused size leaves a layer that draws nothing and answers "Lock" with
  // 0; Create logs why. Negative sizes reach Create as huge unsigned values,
  // which it refuses.
  if (d->texture != nullptr) d->texture->Create(unsigned(width), unsigned(height), d3d9::kFormatBestTexture);
  layerhead::SetSize(layer, width, height);
}

int TextureLayerGetWidth(Layer* layer) {
  if (layer == nullptr || DataOf(layer)->texture == nullptr) return 0;
  return int(DataOf(layer)->texture->GetImageWidth());
}

int TextureLayerGetHeight(Layer* layer) {
  if (layer == nullptr || DataOf(layer)->texture == nullptr) return 0;
  return int(DataOf(layer)->texture->GetImageHeight());
}

intptr_t LockTextureLayer(Layer* layer) {
  if (layer == nullptr) return 0;
  TextureLayerData* d = DataOf(layer);
  if (d->texture == nullptr) return 0;
  if (!d->texture->LockRect(nullptr, &d->lockBits, &d->lockPitch, &d->lockWidth, &d->lockHeight, &d->lockFormat))
    return 0;
  if (d->rows == nullptr) {
    // One pointer per row of the layer, but never past the locked rows: a
    // texture cut to the device's maximum has fewer rows than the image.
    const int count = std::max(0, std::min(layer->head.height, d->lockHeight));
    d->rows = static_cast<uint8_t**>(std::calloc(size_t(count) + 1, sizeof(uint8_t*)));
    if (d->rows != nullptr)
      for (int i = 0; i < count; ++i) d->rows[i] = static_cast<uint8_t*>(d->lockBits) + ptrdiff_t(i) * d->lockPitch;
  }
  return 1;
}

int UnlockTextureLayer(Layer* layer) {
  if (layer == nullptr) return 0;
  TextureLayerData* d = DataOf(layer);
  if (d->texture == nullptr) return 0;
  std::free(d->rows);
  d->rows = nullptr;
  d->lockWidth = 0;
  d->lockHeight = 0;
  d->texture->UnlockRect();
  return 1;
}

// Forces the top byte of every 32-bit pixel of a back-buffer copy to 0xFF,
// inside the locked memory only. 16-bit formats are left alone: their
// alpha, where they have any, is not a byte of a 32-bit word.
void MakeOpaque(d3d9::Texture* texture) {
  void* bits = nullptr;
  int pitch = 0, width = 0, height = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  if (!texture->LockRect(nullptr, &bits, &pitch, &width, &height, &format)) return;
  const bool wide = format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
  if (wide && bits != nullptr && pitch > 0) {
    const int perRow = std::min(width, pitch / 4);
    for (int y = 0; y < height; ++y) {
      uint8_t* row = static_cast<uint8_t*>(bits) + ptrdiff_t(y) * pitch;
      for (int x = 0; x < perRow; ++x) row[x * 4 + 3] = 0xFF;
    }
  }
  texture->UnlockRect();
}

intptr_t SetTextureLayerSurfaceType(Layer* layer, intptr_t type) {
  if (layer == nullptr) return 0;
  TextureLayerData* d = DataOf(layer);
  if (d->texture == nullptr) return 0;
  d3d9::Texture* fresh = NewTexture();
  if (fresh == nullptr) return 0;
  const unsigned w = d->texture->GetImageWidth(), h = d->texture->GetImageHeight();
  switch (type) {
    case SurfaceRenderTarget:
      fresh->CreateRenderTarget(2048, 2048, d3d9::kFormatBestTexture);
      break;
    case SurfaceTexture:
      fresh->Create(w, h, d3d9::kFormatBestTexture);
      break;
    case SurfaceBackBufferCopy:
      if (fresh->CreateFromBackBuffer()) MakeOpaque(fresh);
      break;
    case SurfaceBackBufferFormat:
      fresh->Create(w, h, d3d9::kFormatDisplay);
      break;
    default:
      break;
  }
  DestroyTexture(d);
  d->texture = fresh;
  layerhead::SetSize(layer, int(fresh->GetImageWidth()), int(fresh->GetImageHeight()));
  return fresh->GetSurfaceType();
}

// "SetImage": the new picture is loaded into a new texture, and the layer
// keeps its old one (and its size) unless the load succeeded.
intptr_t SetImage(Layer* layer, const WCHAR* path) {
  TextureLayerData* d = DataOf(layer);
  d3d9::Texture* fresh = NewTexture();
  if (fresh == nullptr) return 0;
  if (!fresh->CreateFromFile(path, d3d9::kFormatForHint, 0)) {
    fresh->Destroy();
    return 0;
  }
  DestroyTexture(d);
  d->texture = fresh;
  layerhead::SetSize(layer, int(fresh->GetImageWidth()), int(fresh->GetImageHeight()));
  return 1;
}

intptr_t TextureLayerInvoke(Layer* layer, const WCHAR* command, intptr_t param1, intptr_t param2) {
  if (layer == nullptr || command == nullptr) return 0;
  TextureLayerData* d = DataOf(layer);
  d3d9::Texture* texture = d->texture;
  if (IsLayerCommand(command, u"SetImage")) return SetImage(layer, reinterpret_cast<const WCHAR*>(param1));
  if (IsLayerCommand(command, u"FillRect") || IsLayerCommand(command, u"FillAlphaRect")) {
    // The rectangle is not used: the whole texture is filled.
    if (texture == nullptr) return 0;
    texture->Fill(D3DCOLOR(param2), IsLayerCommand(command, u"FillAlphaRect"));
    return 1;
  }
  if (IsLayerCommand(command, u"GetDC")) {
    HDC dc = nullptr;
    if (texture == nullptr || !texture->GetDC(&dc)) return 0;
    return reinterpret_cast<intptr_t>(dc);
  }
  if (IsLayerCommand(command, u"DeleteDC")) {
    if (param1 != 0 && texture != nullptr) {
      texture->ReleaseDC(reinterpret_cast<HDC>(param1));
      texture->UpdateTexture();
    }
    return 1;
  }
  if (IsLayerCommand(command, u"GetLineBuffer")) {
    if (param1 != 0) *reinterpret_cast<int*>(param1) = d->lockPitch;
    if (param2 != 0) *reinterpret_cast<int*>(param2) = int(d->lockFormat);
    return reinterpret_cast<intptr_t>(d->rows);
  }
  if (IsLayerCommand(command, u"Lock")) {
    if (!LockTextureLayer(layer)) return 0;
    if (param1 != 0) *reinterpret_cast<int*>(param1) = d->lockPitch;
    if (param2 != 0) *reinterpret_cast<int*>(param2) = int(d->lockFormat);
    return reinterpret_cast<intptr_t>(d->lockBits);
  }
  if (IsLayerCommand(command, u"Unlock")) return UnlockTextureLayer(layer);
  if (IsLayerCommand(command, u"GetLockSize")) {
    if (param1 != 0) *reinterpret_cast<int*>(param1) = d->lockWidth;
    if (param2 != 0) *reinterpret_cast<int*>(param2) = d->lockHeight;
    return 1;
  }
  if (IsLayerCommand(command, u"Reset")) {
    if (texture == nullptr) return 0;
    texture->Reset();
    return 1;
  }
  if (IsLayerCommand(command, u"Restore")) {
    if (texture == nullptr) return 0;
    texture->Restore();
    return 1;
  }
  if (IsLayerCommand(command, u"SetSurfaceType")) return SetTextureLayerSurfaceType(layer, param1);
  if (IsLayerCommand(command, u"GetSurfaceType")) return texture != nullptr ? texture->GetSurfaceType() : 0;
  if (IsLayerCommand(command, u"SetRenderTarget")) return texture != nullptr && texture->SetRenderTarget() ? 1 : 0;
  return 0;
}

}  // namespace

d3d9::ID3d9Manager* KeptManager() { return Manager; }

bool KeepManager(d3d9::ID3d9Manager* manager) {
  if (manager == nullptr || Manager != nullptr) return false;
  Manager = manager;
  return true;
}

void ForgetManagerForTests() { Manager = nullptr; }

int TemplateSize() { return int(sizeof(TextureLayerRecord)); }

Layer* InitTemplate(Layer* buffer) {
  if (buffer == nullptr) return nullptr;
  layerhead::Initialize(buffer);
  // Slots 5 and 6 and the texture field are left as the caller cleared them.
  buffer->Reserved0 = &layerhead::Reserved0;
  buffer->Release = &TextureLayerRelease;
  buffer->SetName = &layerhead::SetName;
  buffer->GetName = &layerhead::GetName;
  buffer->GetClassId = &TextureLayerGetClassId;
  buffer->SetMaskLayer = &layerhead::SetMaskLayer;
  buffer->GetMaskLayer = &layerhead::GetMaskLayer;
  buffer->SetPosition = &layerhead::SetPosition;
  buffer->GetX = &layerhead::GetX;
  buffer->GetY = &layerhead::GetY;
  buffer->SetSize = &TextureLayerSetSize;
  buffer->GetWidth = &TextureLayerGetWidth;
  buffer->GetHeight = &TextureLayerGetHeight;
  buffer->SetVisible = &layerhead::SetVisible;
  buffer->GetVisible = &layerhead::GetVisible;
  buffer->SetAlpha = &layerhead::SetAlpha;
  buffer->GetAlpha = &layerhead::GetAlpha;
  buffer->SetBlendMode = &layerhead::SetBlendMode;
  buffer->GetBlendMode = &layerhead::GetBlendMode;
  buffer->Draw = &TextureLayerDraw;
  buffer->Invoke = &TextureLayerInvoke;
  TextureLayerData* d = DataOf(buffer);
  d->lockBits = nullptr;
  d->lockWidth = 0;
  d->lockHeight = 0;
  d->lockFormat = D3DFMT_UNKNOWN;
  d->lockPitch = 0;
  d->rows = nullptr;
  return buffer;
}

Layer* Instantiate(int x, int y, int width, int height) {
  auto* layer = static_cast<Layer*>(std::calloc(1, size_t(TemplateSize())));
  if (layer == nullptr) return nullptr;
  InitTemplate(layer);
  layer->SetPosition(layer, x, y);
  layer->SetSize(layer, width, height);
  layer->Release = &TextureLayerReleaseAndFree;
  return layer;
}

}  // namespace prismet
