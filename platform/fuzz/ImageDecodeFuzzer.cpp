// Feeds arbitrary bytes to the image decoders: picked by content as GDI+
// does, and each decoder on its own, so that a file that looks like one
// format but is another is tried everywhere.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gdiplus/codec.h"

using namespace winport::gdiplus;

namespace {

void Check(DecodeResult result, const DecodedImage& image) {
  if (result != DecodeResult::Ok) return;
  // A decoded image is within the caps and holds every one of its pixels.
  if (!DimensionsAllowed(image.width, image.height) ||
      image.pixels.size() != static_cast<size_t>(image.width) * image.height) {
    std::abort();
  }
  volatile uint32_t sink = 0;
  for (uint32_t p : image.pixels) sink = sink ^ p;  // reads every pixel (ASan checks it)
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Decoder = DecodeResult (*)(const uint8_t*, size_t, DecodedImage*);
  static constexpr Decoder kDecoders[] = {DecodeImage, DecodePng, DecodeJpeg,
                                          DecodeBmp,   DecodeGif, DecodeTga};
  for (Decoder decode : kDecoders) {
    DecodedImage image;
    Check(decode(data, size, &image), image);
  }
  return 0;
}
