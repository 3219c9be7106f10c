// D3DX texture helpers: textures made with D3DX's parameter fitting, and
// image files (PNG, JPEG, BMP, TGA, GIF) decoded from memory onto surfaces
// with the platform's image decoders.
#include <d3dx9.h>

#include <algorithm>
#include <vector>

#include "d3d9/device.h"
#include "d3dx/filter.h"
#include "gdiplus/codec.h"

namespace {

using winport::gdiplus::DecodedImage;
using winport::gdiplus::DecodeResult;

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// A DIB: the contents of a BMP file without its 14-byte file header, as the
// clipboard and resources hold them. It is decoded as the BMP file it makes
// with a file header put in front; the pixels start behind the info header,
// the colour masks of a BI_BITFIELDS version-3 header and the palette.
bool WrapDib(const uint8_t* data, size_t size, std::vector<uint8_t>* file) {
  using namespace winport::gdiplus;
  if (size < 40 || LooksLikePng(data, size) || LooksLikeJpeg(data, size) || LooksLikeBmp(data, size) ||
      LooksLikeGif(data, size))
    return false;
  const uint32_t headerSize = U32(data);
  if (headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 && headerSize != 124)
    return false;
  const uint16_t planes = U16(data + 12), bits = U16(data + 14);
  const uint32_t compression = U32(data + 16), colours = U32(data + 32);
  if (planes != 1 || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)) return false;
  uint64_t offset = 14 + uint64_t(headerSize);
  if (headerSize == 40 && compression == 3) offset += 12;  // BI_BITFIELDS masks
  if (headerSize == 40 && compression == 6) offset += 16;  // BI_ALPHABITFIELDS masks
  if (bits <= 8) offset += 4 * uint64_t(colours != 0 ? std::min<uint32_t>(colours, 1u << bits) : 1u << bits);
  else offset += 4 * uint64_t(std::min<uint32_t>(colours, 256));
  if (offset > 14 + uint64_t(size) || size > 0x7FFFFFF0u) return false;
  file->assign(14, 0);
  (*file)[0] = 'B';
  (*file)[1] = 'M';
  const uint32_t total = uint32_t(14 + size);
  for (int i = 0; i < 4; ++i) (*file)[2 + i] = uint8_t(total >> (8 * i));
  for (int i = 0; i < 4; ++i) (*file)[10 + i] = uint8_t(uint32_t(offset) >> (8 * i));
  file->insert(file->end(), data, data + size);
  return true;
}

D3DXIMAGE_FILEFORMAT FileFormatOf(const uint8_t* data, size_t size) {
  using namespace winport::gdiplus;
  if (LooksLikePng(data, size)) return D3DXIFF_PNG;
  if (LooksLikeJpeg(data, size)) return D3DXIFF_JPG;
  if (LooksLikeBmp(data, size)) return D3DXIFF_BMP;
  // D3DX names no GIF format: a GIF picture (decoded all the same) is
  // reported as a TGA, the other format without a fixed signature here.
  return D3DXIFF_TGA;
}

// What D3DX reports for a decoded picture: 32-bit with alpha when it has
// any, else 24-bit. Callers pick a texture format from it (the engine's
// ChooseFormat class 0 turns R8G8B8 into A8R8G8B8), so every picture this
// loader takes gets a texture format the device serves; the real loader's
// palette and luminance formats (P8, L8), which the device has no textures
// for, are never reported. By file kind:
//
//   file                                    Format     ImageFileFormat
//   PNG with alpha (RGBA, grey+alpha, tRNS) A8R8G8B8   PNG
//   PNG without (RGB, grey, palette, 16-bit) R8G8B8    PNG
//   JPEG (baseline, progressive, CMYK)      R8G8B8     JPG
//   BMP 32-bit with an alpha mask           A8R8G8B8   BMP
//   BMP 24-bit, 16-bit, palette             R8G8B8     BMP
//   TGA 32-bit                              A8R8G8B8   TGA
//   TGA 24-bit, 16-bit, palette             R8G8B8     TGA
//   GIF with a transparent index            A8R8G8B8   TGA (D3DX names no GIF)
//   GIF without                             R8G8B8     TGA
//   DIB (a BMP without its file header)     as BMP     DIB
//
// DDS, PPM, HDR and PFM files, which no installed library decodes here, are
// refused with D3DXERR_INVALIDDATA.
void FillInfo(uint32_t width, uint32_t height, bool hasAlpha, D3DXIMAGE_FILEFORMAT format, D3DXIMAGE_INFO* info) {
  info->Width = width;
  info->Height = height;
  info->Depth = 1;
  info->MipLevels = 1;
  info->Format = hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_R8G8B8;
  info->ResourceType = D3DRTYPE_TEXTURE;
  info->ImageFileFormat = format;
}

HRESULT ResultOf(DecodeResult r) {
  switch (r) {
    case DecodeResult::Ok: return D3D_OK;
    case DecodeResult::OutOfMemory: return E_OUTOFMEMORY;
    default: return D3DXERR_INVALIDDATA;
  }
}

bool InsideRect(const RECT* r, UINT width, UINT height, winport::raster::Rect* out) {
  if (!r) {
    *out = winport::raster::Rect{0, 0, int32_t(width), int32_t(height)};
    return true;
  }
  if (r->left < 0 || r->top < 0 || r->left >= r->right || r->top >= r->bottom || r->right > LONG(width) ||
      r->bottom > LONG(height))
    return false;
  *out = winport::raster::Rect{r->left, r->top, r->right, r->bottom};
  return true;
}

}  // namespace

HRESULT WINAPI D3DXCreateTexture(IDirect3DDevice9* pDevice, UINT Width, UINT Height, UINT MipLevels, DWORD Usage,
                                 D3DFORMAT Format, D3DPOOL Pool, IDirect3DTexture9** ppTexture) {
  if (!pDevice || !ppTexture) return D3DERR_INVALIDCALL;
  // Fitted as D3DX does: a default size is 256, sizes are cut to the
  // device's maximum, a default level count is the whole chain, and a
  // format the device does not serve becomes the nearest one it does.
  if (Width == 0 || Width == D3DX_DEFAULT) Width = 256;
  if (Height == 0 || Height == D3DX_DEFAULT) Height = 256;
  Width = std::min<UINT>(Width, winport::d3d9::kMaxTextureSize);
  Height = std::min<UINT>(Height, winport::d3d9::kMaxTextureSize);
  if (MipLevels == D3DX_DEFAULT) MipLevels = 0;
  const bool renderTarget = (Usage & D3DUSAGE_RENDERTARGET) != 0;
  if (Format == D3DFMT_UNKNOWN || DWORD(Format) == D3DX_DEFAULT) Format = D3DFMT_A8R8G8B8;
  if (renderTarget ? !winport::d3d9::IsRenderTargetFormat(Format) : !winport::d3d9::IsTextureFormat(Format))
    Format = Format == D3DFMT_R8G8B8 || Format == D3DFMT_X8B8G8R8 ? D3DFMT_X8R8G8B8 : D3DFMT_A8R8G8B8;
  return pDevice->CreateTexture(Width, Height, MipLevels, Usage, Format, Pool, ppTexture, nullptr);
}

HRESULT WINAPI D3DXGetImageInfoFromFileInMemory(LPCVOID pSrcData, UINT SrcDataSize, D3DXIMAGE_INFO* pSrcInfo) {
  if (!pSrcData || SrcDataSize == 0) return D3DERR_INVALIDCALL;
  const auto* data = static_cast<const uint8_t*>(pSrcData);
  std::vector<uint8_t> dib;
  if (WrapDib(data, SrcDataSize, &dib)) {
    DecodedImage image;
    const DecodeResult wrapped = winport::gdiplus::DecodeImage(dib.data(), dib.size(), &image);
    if (wrapped != DecodeResult::Ok) return ResultOf(wrapped);
    if (pSrcInfo) FillInfo(image.width, image.height, image.hasAlpha, D3DXIFF_DIB, pSrcInfo);
    return D3D_OK;
  }
  DecodeResult result = DecodeResult::Ok;
  // PNG and JPEG: the header is enough.
  std::unique_ptr<winport::gdiplus::RowDecoder> rows = winport::gdiplus::StartRowDecoder(data, SrcDataSize, &result);
  if (rows) {
    if (pSrcInfo) FillInfo(rows->width(), rows->height(), rows->hasAlpha(), FileFormatOf(data, SrcDataSize), pSrcInfo);
    return D3D_OK;
  }
  if (result != DecodeResult::UnknownFormat) return ResultOf(result);
  DecodedImage image;
  result = winport::gdiplus::DecodeImage(data, SrcDataSize, &image);
  if (result != DecodeResult::Ok) return ResultOf(result);
  if (pSrcInfo) FillInfo(image.width, image.height, image.hasAlpha, FileFormatOf(data, SrcDataSize), pSrcInfo);
  return D3D_OK;
}

HRESULT WINAPI D3DXLoadSurfaceFromFileInMemory(IDirect3DSurface9* pDestSurface, const PALETTEENTRY* pDestPalette,
                                               const RECT* pDestRect, LPCVOID pSrcData, UINT SrcDataSize,
                                               const RECT* pSrcRect, DWORD Filter, D3DCOLOR ColorKey,
                                               D3DXIMAGE_INFO* pSrcInfo) {
  namespace raster = winport::raster;
  if (!pDestSurface || !pSrcData || SrcDataSize == 0) return D3DERR_INVALIDCALL;
  if (Filter == D3DX_DEFAULT) Filter = D3DX_FILTER_TRIANGLE | D3DX_FILTER_DITHER;
  const DWORD kind = Filter & 0xFF;
  if (kind < D3DX_FILTER_NONE || kind > D3DX_FILTER_BOX) return D3DERR_INVALIDCALL;

  const auto* data = static_cast<const uint8_t*>(pSrcData);
  DecodedImage image;
  std::vector<uint8_t> dib;
  const bool isDib = WrapDib(data, SrcDataSize, &dib);
  DecodeResult result = isDib ? winport::gdiplus::DecodeImage(dib.data(), dib.size(), &image)
                              : winport::gdiplus::DecodeImage(data, SrcDataSize, &image);
  if (result != DecodeResult::Ok) return ResultOf(result);
  if (pSrcInfo)
    FillInfo(image.width, image.height, image.hasAlpha, isDib ? D3DXIFF_DIB : FileFormatOf(data, SrcDataSize),
             pSrcInfo);
  // A colour key makes matching pixels transparent black (opaque pictures
  // match a key with alpha 0xFF).
  if (ColorKey != 0)
    for (uint32_t& p : image.pixels)
      if (p == ColorKey) p = 0;

  auto* surface = static_cast<winport::d3d9::Surface*>(pDestSurface);
  std::lock_guard lock(surface->device()->mutex());
  const D3DSURFACE_DESC& desc = surface->Desc();
  raster::Rect sr, dr;
  if (!InsideRect(pSrcRect, image.width, image.height, &sr) || !InsideRect(pDestRect, desc.Width, desc.Height, &dr))
    return D3DERR_INVALIDCALL;
  if (surface->kind() == winport::d3d9::Surface::Kind::DepthStencil || surface->busy()) return D3DERR_INVALIDCALL;
  raster::Surface src;
  src.bits = reinterpret_cast<uint8_t*>(image.pixels.data());
  src.pitch = int32_t(image.width * 4);
  src.width = int32_t(image.width);
  src.height = int32_t(image.height);
  src.format = raster::Format::A8R8G8B8;
  raster::Filter filter = kind == D3DX_FILTER_POINT ? raster::Filter::Point : raster::Filter::Linear;
  std::vector<uint32_t> resampled;
  const int32_t sw = sr.right - sr.left, sh = sr.bottom - sr.top, dw = dr.right - dr.left, dh = dr.bottom - dr.top;
  if (kind == D3DX_FILTER_TRIANGLE && (sw != dw || sh != dh)) {
    // The triangle filter weighs every source pixel under a destination
    // pixel (a bilinear sample would skip most of them when shrinking); the
    // result is then copied 1:1 with the format conversion.
    resampled = winport::d3dx::TriangleResample(image.pixels.data() + size_t(sr.top) * image.width + size_t(sr.left),
                                                int32_t(image.width), sw, sh, dw, dh);
    if (resampled.empty()) return E_OUTOFMEMORY;
    src.bits = reinterpret_cast<uint8_t*>(resampled.data());
    src.pitch = dw * 4;
    src.width = dw;
    src.height = dh;
    sr = raster::Rect{0, 0, dw, dh};
    filter = raster::Filter::Point;
  } else if (kind == D3DX_FILTER_NONE) {
    // No filter: copied unscaled, cut to the smaller of the two rectangles.
    const int32_t w = std::min(sr.right - sr.left, dr.right - dr.left);
    const int32_t h = std::min(sr.bottom - sr.top, dr.bottom - dr.top);
    sr.right = sr.left + w;
    sr.bottom = sr.top + h;
    dr.right = dr.left + w;
    dr.bottom = dr.top + h;
    filter = raster::Filter::Point;
  }
  surface->device()->SurfaceAccess(surface, true);  // new content (drawn frames see it as such)
  if (!raster::StretchCopy(src, sr, surface->View(), dr, filter)) return D3DERR_INVALIDCALL;
  if (surface->container()) surface->container()->MarkDirty(nullptr);
  return D3D_OK;
}
