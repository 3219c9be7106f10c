#pragma once
// D3DX image filters that raster::StretchCopy does not have.
#include <cstdint>
#include <vector>

namespace winport::d3dx {

// Resamples the width × height rectangle at `pixels` (0xAARRGGBB words,
// rows `stride` words apart) to outWidth × outHeight with D3DX's triangle
// filter: every output pixel is the tent-weighted mean of the source pixels
// under its footprint (a tent one output pixel wide in source pixels, never
// narrower than one source pixel), each channel on its own, edges clamped.
// Downscaling thus keeps every source pixel's share; upscaling is linear.
std::vector<uint32_t> TriangleResample(const uint32_t* pixels, int32_t stride, int32_t width, int32_t height,
                                       int32_t outWidth, int32_t outHeight);

}  // namespace winport::d3dx
