// Format records, per-pixel access and row converters.
#include "formats.h"

#include <cstdlib>

namespace winport::raster {
namespace detail {
namespace {

template <typename Fmt>
void ReadRowOf(const uint8_t* src, uint32_t* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = Fmt::Read(src + i * Fmt::kBytes);
}
template <typename Fmt>
void WriteRowOf(uint8_t* dst, const uint32_t* in, int n) {
  for (int i = 0; i < n; ++i) Fmt::Write(dst + i * Fmt::kBytes, in[i]);
}
template <typename Fmt>
void WriteRowMaskedOf(uint8_t* dst, const uint32_t* in, const uint8_t* mask, int n) {
  for (int i = 0; i < n; ++i)
    if (mask[i]) Fmt::Write(dst + i * Fmt::kBytes, in[i]);
}

template <typename Fmt>
constexpr FormatOps OpsOf(Format f) {
  return FormatOps{f, Fmt::kBytes, &ReadRowOf<Fmt>, &WriteRowOf<Fmt>, &WriteRowMaskedOf<Fmt>, &Fmt::Read, &Fmt::Write};
}

constexpr FormatOps kFormats[] = {
    OpsOf<FmtA8R8G8B8>(Format::A8R8G8B8), OpsOf<FmtX8R8G8B8>(Format::X8R8G8B8),
    OpsOf<FmtR8G8B8>(Format::R8G8B8),     OpsOf<FmtR5G6B5>(Format::R5G6B5),
    OpsOf<FmtX1R5G5B5>(Format::X1R5G5B5), OpsOf<FmtA1R5G5B5>(Format::A1R5G5B5),
    OpsOf<FmtA4R4G4B4>(Format::A4R4G4B4), OpsOf<FmtX4R4G4B4>(Format::X4R4G4B4),
    OpsOf<FmtA8>(Format::A8),
};

}  // namespace

const FormatOps* FindFormat(Format format) {
  for (const FormatOps& ops : kFormats)
    if (ops.format == format) return &ops;
  return nullptr;
}

bool UsableSurface(const Surface& s) {
  const FormatOps* ops = FindFormat(s.format);
  return ops && s.bits && s.width > 0 && s.height > 0 &&
         std::llabs(int64_t(s.pitch)) >= int64_t(s.width) * ops->bytes;
}

}  // namespace detail

int BytesPerPixel(Format format) {
  const detail::FormatOps* ops = detail::FindFormat(format);
  return ops ? ops->bytes : 0;
}

// Outside the surface (or on an unusable one) a read gives 0 and a write
// does nothing.
uint32_t ReadPixel(const Surface& surface, int32_t x, int32_t y) {
  if (!detail::UsableSurface(surface) || x < 0 || y < 0 || x >= surface.width || y >= surface.height) return 0;
  const detail::FormatOps* ops = detail::FindFormat(surface.format);
  return ops->readPixel(detail::RowOf(surface, y) + intptr_t(x) * ops->bytes);
}

void WritePixel(const Surface& surface, int32_t x, int32_t y, uint32_t argb) {
  if (!detail::UsableSurface(surface) || x < 0 || y < 0 || x >= surface.width || y >= surface.height) return;
  const detail::FormatOps* ops = detail::FindFormat(surface.format);
  ops->writePixel(detail::RowOf(surface, y) + intptr_t(x) * ops->bytes, argb);
}

}  // namespace winport::raster
