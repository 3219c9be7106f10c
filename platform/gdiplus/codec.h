#pragma once
// Image decoders behind GDI+ bitmaps. Every decoder takes untrusted bytes:
// all sizes and offsets are checked, dimensions are capped, and a bad file
// gives an error, never a crash.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace winport::gdiplus {

// Largest side and largest pixel count a decoded image may have (the pixel
// cap keeps one image below 256 MiB of 32-bit pixels).
constexpr uint32_t kMaxImageSide = 16384;
constexpr uint64_t kMaxImagePixels = uint64_t(1) << 26;

enum class DecodeResult { Ok, UnknownFormat, Corrupt, TooLarge, OutOfMemory };

// An allocator that leaves new elements uninitialised: decoders write every
// pixel themselves, so the buffer is not cleared first.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <class U>
  UninitializedAllocator(const UninitializedAllocator<U>&) {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// Decoded pixels: straight (not premultiplied) alpha, 0xAARRGGBB, top row first.
struct DecodedImage {
  uint32_t width = 0;
  uint32_t height = 0;
  bool hasAlpha = false;  // false: every pixel is opaque
  std::vector<uint32_t, UninitializedAllocator<uint32_t>> pixels;
};

// True when width × height is within the caps (and not empty).
bool DimensionsAllowed(uint64_t width, uint64_t height);
// Sizes `image` for width × height, pixels not cleared; an error (with pixels
// empty) when too large or out of memory.
DecodeResult AllocateImage(DecodedImage* image, uint32_t width, uint32_t height);

// Picks the decoder by the content's signature (TGA, which has none, last).
DecodeResult DecodeImage(const uint8_t* data, size_t size, DecodedImage* image);

// A PNG or JPEG picture whose header is read and checked, and whose rows
// are then written, once, straight into memory the caller gives: 32-bit
// BGRA, straight alpha, row y at top + y × stride (stride may be negative).
// `data` must outlive the decoder.
class RowDecoder {
 public:
  virtual ~RowDecoder() = default;
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  bool hasAlpha() const { return hasAlpha_; }
  virtual DecodeResult ReadRows(uint8_t* top, ptrdiff_t stride) = 0;

 protected:
  uint32_t width_ = 0, height_ = 0;
  bool hasAlpha_ = false;
};

// The row decoder of a PNG or JPEG: null with the reason in `result` for a
// picture refused at its header (or for another format: UnknownFormat).
std::unique_ptr<RowDecoder> StartRowDecoder(const uint8_t* data, size_t size, DecodeResult* result);

DecodeResult DecodePng(const uint8_t* data, size_t size, DecodedImage* image);
DecodeResult DecodeJpeg(const uint8_t* data, size_t size, DecodedImage* image);
DecodeResult DecodeBmp(const uint8_t* data, size_t size, DecodedImage* image);
DecodeResult DecodeGif(const uint8_t* data, size_t size, DecodedImage* image);
DecodeResult DecodeTga(const uint8_t* data, size_t size, DecodedImage* image);

bool LooksLikePng(const uint8_t* data, size_t size);
bool LooksLikeJpeg(const uint8_t* data, size_t size);
bool LooksLikeBmp(const uint8_t* data, size_t size);
bool LooksLikeGif(const uint8_t* data, size_t size);
bool LooksLikeTga(const uint8_t* data, size_t size);

inline uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int32_t ReadI32(const uint8_t* p) { return int32_t(ReadU32(p)); }

}  // namespace winport::gdiplus
