#pragma once
// The typical frame of the game, shared by the benchmarks: an 800×600
// opaque background, three 400×600 alpha sprites, an 800×164 message
// window, and 60 glyphs of 24×24 from an alpha texture; and how the frame
// is mapped onto the back buffer (windowed 800×600, 1920×1080 full screen
// fit: scale 1.8, translation (239.5, -0.5), or 3840×2160 fit: scale 3.6,
// translation (479.5, -0.5)).
#include <cmath>
#include <cstdint>
#include <vector>

namespace scene {

struct Mapping {
  int width, height;  // back buffer
  float scale, tx, ty;
};
inline Mapping MappingFor(int arg) {
  if (arg == 1080) return Mapping{1920, 1080, 1.8f, 239.5f, -0.5f};
  if (arg == 2160) return Mapping{3840, 2160, 3.6f, 479.5f, -0.5f};
  return Mapping{800, 600, 1.0f, -0.5f, -0.5f};
}

// A layer's texture: its image size and its power-of-two texture size.
struct Picture {
  int width, height, texWidth, texHeight;
  std::vector<uint32_t> pixels;  // texWidth × texHeight, 0xAARRGGBB
};

inline int PowerOfTwo(int v) {
  int p = 1;
  while (p < v) p <<= 1;
  return p;
}

inline Picture MakePicture(int w, int h, uint32_t (*pixel)(int x, int y, int w, int h)) {
  Picture p{w, h, PowerOfTwo(w), PowerOfTwo(h), {}};
  p.pixels.assign(size_t(p.texWidth) * p.texHeight, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.pixels[size_t(y) * p.texWidth + x] = pixel(x, y, w, h);
  return p;
}

// Opaque gradient with some texture.
inline uint32_t BackgroundPixel(int x, int y, int, int) {
  const uint32_t r = uint32_t(x * 255 / 800), g = uint32_t(y * 255 / 600), b = uint32_t((x ^ y) & 0x3F) + 0x40;
  return 0xFF000000u | r << 16 | g << 8 | b;
}
// A figure: opaque inside an ellipse, a soft edge, transparent around it.
inline uint32_t SpritePixel(int x, int y, int w, int h) {
  const double dx = (x - w / 2.0) / (w * 0.42), dy = (y - h * 0.55) / (h * 0.46);
  const double d = std::sqrt(dx * dx + dy * dy);
  const uint32_t a = d < 0.95 ? 255u : d > 1.0 ? 0u : uint32_t((1.0 - d) / 0.05 * 255.0);
  return a << 24 | uint32_t(0x80 + (y & 0x3F)) << 16 | uint32_t(0x60 + (x & 0x1F)) << 8 | 0x90;
}
// Half-transparent window with an opaque frame.
inline uint32_t WindowPixel(int x, int y, int w, int h) {
  const bool frame = x < 4 || y < 4 || x >= w - 4 || y >= h - 4;
  return frame ? 0xFFE0E0F0u : 0xA0102040u;
}
// Glyph coverage: white strokes with anti-aliased alpha, 24×24 cells.
inline uint32_t GlyphPixel(int x, int y, int, int) {
  const int cx = x % 24, cy = y % 24, k = (x / 24 + y / 24 * 7) % 5;
  const int v = (cx * (k + 3) + cy * (7 - k)) % 24;
  const uint32_t a = (cx < 3 || cy < 3 || cx > 20 || cy > 20) ? 0u : v < 4 ? 255u : v < 6 ? 128u : 0u;
  return a << 24 | 0xFFFFFF;
}

// One layer drawn onto the screen: destination and source rectangles in
// frame pixels, and its constant alpha.
struct Draw {
  int picture;  // 0 background, 1 sprite, 2 window, 3 glyphs
  int dx, dy, dw, dh, sx, sy, sw, sh;
  uint32_t alpha;
};

inline std::vector<Picture> Pictures() {
  std::vector<Picture> p;
  p.push_back(MakePicture(800, 600, BackgroundPixel));
  p.push_back(MakePicture(400, 600, SpritePixel));
  p.push_back(MakePicture(800, 164, WindowPixel));
  p.push_back(MakePicture(480, 240, GlyphPixel));
  return p;
}

inline std::vector<Draw> Draws() {
  std::vector<Draw> d;
  d.push_back({0, 0, 0, 800, 600, 0, 0, 800, 600, 255});
  d.push_back({1, -60, 0, 400, 600, 0, 0, 400, 600, 255});
  d.push_back({1, 200, 0, 400, 600, 0, 0, 400, 600, 255});
  d.push_back({1, 460, 0, 400, 600, 0, 0, 400, 600, 192});
  d.push_back({2, 0, 436, 800, 164, 0, 0, 800, 164, 255});
  for (int i = 0; i < 60; ++i) {
    const int row = i / 20, col = i % 20;
    d.push_back({3, 40 + col * 36, 466 + row * 36, 24, 24, (i % 20) * 24, (i / 20 % 10) * 24, 24, 24, 255});
  }
  return d;
}

}  // namespace scene
