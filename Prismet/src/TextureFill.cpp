// d3d9::Texture::Fill: the whole texture, or only its alpha bits, set to one
// colour converted to the texture's format, one 32-bit word at a time.
#include <cstddef>
#include <cstdint>

#include "Texture.h"

namespace d3d9 {

namespace {

struct FillWords {
  uint32_t fill;
  uint32_t keep;
  uint32_t alpha;
};

FillWords WordsFor(D3DFORMAT format, D3DCOLOR color) {
  const uint32_t a = (color >> 24) & 0xFF, r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
  uint32_t p = 0;
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      return {color, 0x00FFFFFFu, color & 0xFF000000u};
    case D3DFMT_R5G6B5:
      p = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
      return {p | p << 16, 0xFFFFFFFFu, 0};
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
      p = uint32_t(a > 127) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
      return {p | p << 16, 0x7FFF7FFFu, (p | p << 16) & 0x80008000u};
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
      p = (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4);
      return {p | p << 16, 0x0FFF0FFFu, (p | p << 16) & 0xF000F000u};
    default:
      // Formats without a conversion (block-compressed ones among them) are
      // left as they are.
      return {0, 0xFFFFFFFFu, 0};
  }
}

bool Convertible(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4: case D3DFMT_X4R4G4B4:
      return true;
    default:
      return false;
  }
}

}  // namespace

void Texture::Fill(D3DCOLOR color, bool alphaOnly) {
  void* bits = nullptr;
  int pitch = 0, height = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  if (!LockRect(nullptr, &bits, &pitch, nullptr, &height, &format)) return;
  if (Convertible(format) && bits != nullptr && pitch > 0 && height > 0) {
    const FillWords w = WordsFor(format, color);
    const size_t wordsPerRow = size_t(pitch) / 4;
    for (int y = 0; y < height; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(bits) + size_t(y) * size_t(pitch));
      if (alphaOnly) {
        for (size_t x = 0; x < wordsPerRow; ++x) row[x] = w.alpha | (row[x] & w.keep);
      } else {
        for (size_t x = 0; x < wordsPerRow; ++x) row[x] = w.fill;
      }
    }
  }
  UnlockRect();
  UpdateTexture();
}

}  // namespace d3d9
