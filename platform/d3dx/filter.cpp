// The triangle filter of D3DX's image loaders (see filter.h).
#include "d3dx/filter.h"

#include <algorithm>
#include <cmath>

namespace winport::d3dx {

namespace {

// The source taps of one output coordinate: first index and weights (which
// add up to 1).
struct Taps {
  int32_t first = 0;
  std::vector<float> weights;
};

std::vector<Taps> TapsFor(int32_t from, int32_t to) {
  std::vector<Taps> table(static_cast<size_t>(to));
  const double scale = double(from) / double(to);
  const double radius = std::max(1.0, scale);
  for (int32_t i = 0; i < to; ++i) {
    const double centre = (i + 0.5) * scale - 0.5;
    const int32_t lo = int32_t(std::floor(centre - radius)) + 1;
    const int32_t hi = int32_t(std::ceil(centre + radius)) - 1;
    Taps& t = table[size_t(i)];
    t.first = lo;
    double sum = 0;
    for (int32_t s = lo; s <= hi; ++s) {
      const double w = std::max(0.0, 1.0 - std::fabs(s - centre) / radius);
      t.weights.push_back(float(w));
      sum += w;
    }
    if (sum <= 0) {  // cannot happen for a tent of radius >= 1; kept total
      t.first = std::clamp(int32_t(std::lround(centre)), 0, from - 1);
      t.weights.assign(1, 1.0f);
      continue;
    }
    for (float& w : t.weights) w = float(w / sum);
  }
  return table;
}

inline float Channel(uint32_t p, int c) { return float((p >> (8 * c)) & 0xFF); }

}  // namespace

std::vector<uint32_t> TriangleResample(const uint32_t* pixels, int32_t stride, int32_t width, int32_t height,
                                       int32_t outWidth, int32_t outHeight) {
  if (pixels == nullptr || width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0) return {};
  const std::vector<Taps> across = TapsFor(width, outWidth), down = TapsFor(height, outHeight);
  // Rows first, into four float channels per pixel.
  std::vector<float> rows(size_t(outWidth) * size_t(height) * 4);
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t* row = pixels + size_t(y) * size_t(stride);
    float* out = &rows[size_t(y) * size_t(outWidth) * 4];
    for (int32_t x = 0; x < outWidth; ++x) {
      const Taps& t = across[size_t(x)];
      float acc[4] = {0, 0, 0, 0};
      for (size_t k = 0; k < t.weights.size(); ++k) {
        const uint32_t p = row[std::clamp(t.first + int32_t(k), 0, width - 1)];
        for (int c = 0; c < 4; ++c) acc[c] += t.weights[k] * Channel(p, c);
      }
      for (int c = 0; c < 4; ++c) out[size_t(x) * 4 + size_t(c)] = acc[c];
    }
  }
  std::vector<uint32_t> result(size_t(outWidth) * size_t(outHeight));
  for (int32_t y = 0; y < outHeight; ++y) {
    const Taps& t = down[size_t(y)];
    for (int32_t x = 0; x < outWidth; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (size_t k = 0; k < t.weights.size(); ++k) {
        const int32_t sy = std::clamp(t.first + int32_t(k), 0, height - 1);
        const float* in = &rows[(size_t(sy) * size_t(outWidth) + size_t(x)) * 4];
        for (int c = 0; c < 4; ++c) acc[c] += t.weights[k] * in[c];
      }
      uint32_t p = 0;
      for (int c = 0; c < 4; ++c) p |= uint32_t(std::clamp(std::lround(acc[c]), 0L, 255L)) << (8 * c);
      result[size_t(y) * size_t(outWidth) + size_t(x)] = p;
    }
  }
  return result;
}

}  // namespace winport::d3dx
