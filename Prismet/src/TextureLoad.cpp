// d3d9::Texture: textures decoded from image files, read whole through the
// engine's streams and decoded by D3DX.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <velmoria/DebugInfo.h>
#include <velmoria/Stream.h>

#include "Texture.h"

namespace d3d9 {

bool Texture::CreateFromFile(const WCHAR* path, int formatClass, D3DCOLOR colorKey) {
  ThrowErrorMessage(u"Texture::CreateFromFile", u"(%s)\n", path != nullptr ? path : u"");
  ReleaseAll();
  if (path == nullptr) return false;
  StreamHandle* stream = OpenStream(path, StreamRead);
  if (stream == nullptr) return false;
  const int64_t size = stream->GetSize(stream);
  std::vector<uint8_t> data;
  bool whole = false;
  if (size > 0 && size <= int64_t(UINT32_MAX)) {
    data.resize(size_t(size));
    whole = stream->Read(stream, data.data(), uint32_t(size)) == uint32_t(size);
  }
  CloseStream(stream);
  // An empty, oversized or short stream loads nothing.
  if (!whole) return false;
  return LoadFromMemory(data.data(), unsigned(data.size()), formatClass, colorKey);
}

bool Texture::CreateFromMemory(const void* data, unsigned size, int formatClass, D3DCOLOR colorKey) {
  ThrowErrorMessage(u"Texture::CreateFromMemory", u"");
  ReleaseAll();
  return LoadFromMemory(data, size, formatClass, colorKey);
}

bool Texture::LoadFromMemory(const void* data, unsigned size, int formatClass, D3DCOLOR colorKey) {
  D3DXIMAGE_INFO info{};
  if (FAILED(D3DXGetImageInfoFromFileInMemory(data, size, &info))) {
    ReleaseAll();
    return false;
  }
  info_ = info;
  return CreateTextureFromImageInfo(data, size, formatClass, colorKey);
}

bool Texture::CreateTextureFromImageInfo(const void* data, unsigned size, int formatClass, D3DCOLOR colorKey) {
  ReleaseAll();
  surfaceType_ = SurfaceTexture;
  pool_ = D3DPOOL_MANAGED;
  format_ = manager_ != nullptr ? manager_->ChooseFormat(formatClass, info_.Format) : D3DFMT_UNKNOWN;
  IDirect3DDevice9* device = Device();
  if (!SizeTextureFor(info_.Width, info_.Height) || device == nullptr) return false;
  if (FAILED(device->CreateTexture(textureWidth_, textureHeight_, 1, 0, format_, D3DPOOL_MANAGED, &main_, nullptr))) {
    main_ = nullptr;
    return false;
  }
  // An image larger than the device allows is cut to the texture: both
  // rectangles are clamped to what the texture holds, so the load copies
  // the top-left part instead of failing and leaving undefined texels.
  const RECT rect{0, 0, LONG(std::min(info_.Width, textureWidth_)), LONG(std::min(info_.Height, textureHeight_))};
  const DWORD levels = main_->GetLevelCount();
  for (DWORD level = 0; level < levels; ++level) {
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(main_->GetSurfaceLevel(level, &surface))) {
      ReleaseMain();
      return false;
    }
    D3DSURFACE_DESC desc{};
    surface->GetDesc(&desc);
    const HRESULT hr = D3DXLoadSurfaceFromFileInMemory(surface, nullptr, &rect, data, size, &rect,
                                                       D3DX_FILTER_TRIANGLE, colorKey, nullptr);
    surface->Release();
    if (FAILED(hr)) {
      // Never reported as loaded over pixels that were not written.
      ThrowErrorMessage(u"Texture::CreateTextureFromImageInfo", u"テクスチャの生成に失敗しました [ %08x ]\n",
                        unsigned(hr));
      ReleaseMain();
      return false;
    }
  }
  UpdateTexture();
  ThrowErrorMessage(u"Texture::CreateTextureFromImageInfo", u"SIZE [ %d x %d ] FORMAT [ %s ] : Success!\n",
                    int(textureWidth_), int(textureHeight_), manager_->GetFormatName(format_));
  return true;
}

}  // namespace d3d9
