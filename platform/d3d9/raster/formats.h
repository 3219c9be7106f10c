#pragma once
// Pixel formats of the rasteriser: one small record per format that reads a
// pixel as 0xAARRGGBB and writes one back, and the row converters built on
// them. Inner loops are instantiated per format (templates), so no pixel
// goes through a call chosen at run time.
//
// Conversions: n-bit channels widen by bit replication (5 bits v become
// v << 3 | v >> 2), so 0 and the maximum map to 0 and 255; 8-bit channels
// narrow to the nearest n-bit value. Formats without alpha read as opaque.
// Bits a format leaves unused (the X of X8R8G8B8, X1R5G5B5, X4R4G4B4) are
// written as ones, so a target read back whole always looks opaque.
// A8 reads as black with its alpha (colour 0, as Direct3D samples it) and
// writes only the alpha.
#include <cstdint>
#include <cstring>

#include "raster.h"

namespace winport::raster::detail {

inline uint32_t Narrow(uint32_t v8, uint32_t maxValue) { return (v8 * maxValue + 127) / 255; }

struct FmtA8R8G8B8 {
  static constexpr int kBytes = 4;
  static uint32_t Read(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  static void Write(uint8_t* p, uint32_t c) { std::memcpy(p, &c, 4); }
};

struct FmtX8R8G8B8 {
  static constexpr int kBytes = 4;
  static uint32_t Read(const uint8_t* p) { return FmtA8R8G8B8::Read(p) | 0xFF000000u; }
  static void Write(uint8_t* p, uint32_t c) { FmtA8R8G8B8::Write(p, c | 0xFF000000u); }
};

struct FmtR8G8B8 {
  static constexpr int kBytes = 3;
  static uint32_t Read(const uint8_t* p) { return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }
  static void Write(uint8_t* p, uint32_t c) {
    p[0] = uint8_t(c);
    p[1] = uint8_t(c >> 8);
    p[2] = uint8_t(c >> 16);
  }
};

inline uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

struct FmtR5G6B5 {
  static constexpr int kBytes = 2;
  static uint32_t Read(const uint8_t* p) {
    uint32_t v = Load16(p);
    uint32_t r = v >> 11, g = (v >> 5) & 63, b = v & 31;
    return 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
  }
  static void Write(uint8_t* p, uint32_t c) {
    uint32_t r = Narrow((c >> 16) & 255, 31), g = Narrow((c >> 8) & 255, 63), b = Narrow(c & 255, 31);
    Store16(p, uint16_t(r << 11 | g << 5 | b));
  }
};

// X1R5G5B5 and A1R5G5B5 share the layout; the top bit is alpha (set from
// 128 up) or unused (written as one).
template <bool kAlpha>
struct Fmt1555 {
  static constexpr int kBytes = 2;
  static uint32_t Read(const uint8_t* p) {
    uint32_t v = Load16(p);
    uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
    uint32_t a = kAlpha ? ((v & 0x8000) ? 0xFFu : 0u) : 0xFFu;
    return a << 24 | ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
  }
  static void Write(uint8_t* p, uint32_t c) {
    uint32_t a = kAlpha ? ((c >> 31) & 1) : 1;
    uint32_t r = Narrow((c >> 16) & 255, 31), g = Narrow((c >> 8) & 255, 31), b = Narrow(c & 255, 31);
    Store16(p, uint16_t(a << 15 | r << 10 | g << 5 | b));
  }
};
using FmtX1R5G5B5 = Fmt1555<false>;
using FmtA1R5G5B5 = Fmt1555<true>;

template <bool kAlpha>
struct Fmt4444 {
  static constexpr int kBytes = 2;
  static uint32_t Read(const uint8_t* p) {
    uint32_t v = Load16(p);
    uint32_t a = kAlpha ? (v >> 12) * 17 : 0xFFu;
    return a << 24 | (((v >> 8) & 15) * 17) << 16 | (((v >> 4) & 15) * 17) << 8 | (v & 15) * 17;
  }
  static void Write(uint8_t* p, uint32_t c) {
    uint32_t a = kAlpha ? Narrow(c >> 24, 15) : 15;
    uint32_t r = Narrow((c >> 16) & 255, 15), g = Narrow((c >> 8) & 255, 15), b = Narrow(c & 255, 15);
    Store16(p, uint16_t(a << 12 | r << 8 | g << 4 | b));
  }
};
using FmtX4R4G4B4 = Fmt4444<false>;
using FmtA4R4G4B4 = Fmt4444<true>;

struct FmtA8 {
  static constexpr int kBytes = 1;
  static uint32_t Read(const uint8_t* p) { return uint32_t(*p) << 24; }
  static void Write(uint8_t* p, uint32_t c) { *p = uint8_t(c >> 24); }
};

// Row converters: n pixels between a surface row and 0xAARRGGBB values.
using ReadRowFn = void (*)(const uint8_t* src, uint32_t* out, int n);
using WriteRowFn = void (*)(uint8_t* dst, const uint32_t* in, int n);
// Writes only the pixels whose mask byte is not zero.
using WriteRowMaskedFn = void (*)(uint8_t* dst, const uint32_t* in, const uint8_t* mask, int n);
using ReadPixelFn = uint32_t (*)(const uint8_t* p);
using WritePixelFn = void (*)(uint8_t* p, uint32_t c);

struct FormatOps {
  Format format;
  int bytes;
  ReadRowFn readRow;
  WriteRowFn writeRow;
  WriteRowMaskedFn writeRowMasked;
  ReadPixelFn readPixel;
  WritePixelFn writePixel;
};

// The record of a format the rasteriser serves, null for any other.
const FormatOps* FindFormat(Format format);

// Calls f with the format's record type (FmtA8R8G8B8, ...) as a value;
// false for a format the rasteriser does not serve.
template <typename F>
bool WithFormat(Format format, F&& f) {
  switch (format) {
    case Format::A8R8G8B8: f(FmtA8R8G8B8{}); return true;
    case Format::X8R8G8B8: f(FmtX8R8G8B8{}); return true;
    case Format::R8G8B8: f(FmtR8G8B8{}); return true;
    case Format::R5G6B5: f(FmtR5G6B5{}); return true;
    case Format::X1R5G5B5: f(FmtX1R5G5B5{}); return true;
    case Format::A1R5G5B5: f(FmtA1R5G5B5{}); return true;
    case Format::A4R4G4B4: f(FmtA4R4G4B4{}); return true;
    case Format::X4R4G4B4: f(FmtX4R4G4B4{}); return true;
    case Format::A8: f(FmtA8{}); return true;
    default: return false;
  }
}

// A surface whose view is usable: bits, a served format, a positive size
// and a pitch that holds a row.
bool UsableSurface(const Surface& s);

inline uint8_t* RowOf(const Surface& s, int32_t y) { return s.bits + intptr_t(y) * s.pitch; }

}  // namespace winport::raster::detail
