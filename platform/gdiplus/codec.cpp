// Format detection and the PNG (libpng) and JPEG (libjpeg-turbo) decoders.
#include "gdiplus/codec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace winport::gdiplus {

bool DimensionsAllowed(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= kMaxImagePixels;
}

DecodeResult AllocateImage(DecodedImage* image, uint32_t width, uint32_t height) {
  image->pixels.clear();
  if (!DimensionsAllowed(width, height)) return DecodeResult::TooLarge;
  try {
    image->pixels.resize(size_t(width) * height);
  } catch (const std::bad_alloc&) {
    return DecodeResult::OutOfMemory;
  }
  image->width = width;
  image->height = height;
  return DecodeResult::Ok;
}

bool LooksLikePng(const uint8_t* d, size_t n) {
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return n >= 8 && std::memcmp(d, sig, 8) == 0;
}
bool LooksLikeJpeg(const uint8_t* d, size_t n) { return n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF; }
bool LooksLikeBmp(const uint8_t* d, size_t n) { return n >= 18 && d[0] == 'B' && d[1] == 'M'; }
bool LooksLikeGif(const uint8_t* d, size_t n) {
  return n >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0);
}

DecodeResult DecodeImage(const uint8_t* data, size_t size, DecodedImage* image) {
  *image = DecodedImage{};
  if (!data || size == 0) return DecodeResult::UnknownFormat;
  if (LooksLikePng(data, size)) return DecodePng(data, size, image);
  if (LooksLikeJpeg(data, size)) return DecodeJpeg(data, size, image);
  if (LooksLikeBmp(data, size)) return DecodeBmp(data, size, image);
  if (LooksLikeGif(data, size)) return DecodeGif(data, size, image);
  if (LooksLikeTga(data, size)) return DecodeTga(data, size, image);
  return DecodeResult::UnknownFormat;
}

namespace {

// Every chunk of a PNG up to IEND lies inside the bytes, and each critical
// chunk's CRC is right (libpng refuses those; it only warns about
// ancillary ones). A file that passes is refused by the decoder only for a
// damaged compressed stream under right CRCs.
bool PngChunksComplete(const uint8_t* data, size_t size) {
  size_t at = 8;
  while (size - at >= 12) {
    const uint32_t length = uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 |
                            uint32_t(data[at + 2]) << 8 | data[at + 3];
    if (length > 0x7FFFFFFFu || size - at - 12 < length) return false;
    const uint8_t* type = data + at + 4;
    if ((type[0] & 0x20) == 0) {  // critical
      const uint8_t* stored = type + 4 + length;
      const uint32_t crc = uint32_t(stored[0]) << 24 | uint32_t(stored[1]) << 16 |
                           uint32_t(stored[2]) << 8 | stored[3];
      if (crc32_z(crc32_z(0, nullptr, 0), type, size_t(length) + 4) != crc) return false;
    }
    if (std::memcmp(type, "IEND", 4) == 0) return true;
    at += size_t(length) + 12;
  }
  return false;
}

// PNG through libpng's simplified reader: every colour type, bit depth and
// interlacing comes out as 8-bit BGRA with straight alpha.
class PngDecoder : public RowDecoder {
 public:
  PngDecoder() {
    std::memset(&png_, 0, sizeof(png_));
    png_.version = PNG_IMAGE_VERSION;
  }
  ~PngDecoder() override { png_image_free(&png_); }

  DecodeResult Start(const uint8_t* data, size_t size) {
    if (!png_image_begin_read_from_memory(&png_, data, size)) return DecodeResult::Corrupt;
    if (!DimensionsAllowed(png_.width, png_.height)) return DecodeResult::TooLarge;
    if (!PngChunksComplete(data, size)) return DecodeResult::Corrupt;
    width_ = png_.width;
    height_ = png_.height;
    hasAlpha_ = (png_.format & PNG_FORMAT_FLAG_ALPHA) != 0;  // tRNS included
    png_.format = PNG_FORMAT_BGRA;
    started_ = true;
    return DecodeResult::Ok;
  }

  DecodeResult ReadRows(uint8_t* top, ptrdiff_t stride) override {
    if (!started_) return DecodeResult::Corrupt;
    started_ = false;
    // libpng takes the lowest address and a negative stride for rows stored bottom-up.
    uint8_t* lowest = stride < 0 ? top + ptrdiff_t(height_ - 1) * stride : top;
    return png_image_finish_read(&png_, nullptr, lowest, png_int_32(stride), nullptr)
               ? DecodeResult::Ok
               : DecodeResult::Corrupt;
  }

 private:
  png_image png_;
  bool started_ = false;
};

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  std::longjmp(err->jump, 1);
}
void JpegSilent(j_common_ptr, int) {}
void JpegNoOutput(j_common_ptr) {}

// JPEG through libjpeg-turbo: baseline and progressive, grey, YCbCr and
// CMYK/YCCK (converted here; Adobe files store CMYK inverted). Starting it
// reads the header and starts the decompression (for a progressive file,
// the whole entropy decoding). libjpeg reports fatal errors by a jump to
// the setjmp of the member running it: each member sets its own before
// calling libjpeg, and nothing with a destructor lives across it.
class JpegDecoder : public RowDecoder {
 public:
  ~JpegDecoder() override {
    if (created_) jpeg_destroy_decompress(&cinfo_);
  }

  DecodeResult Start(const uint8_t* data, size_t size) {
    cinfo_.err = jpeg_std_error(&err_.mgr);
    err_.mgr.error_exit = JpegErrorExit;
    err_.mgr.emit_message = JpegSilent;
    err_.mgr.output_message = JpegNoOutput;
    if (setjmp(err_.jump)) {
      started_ = false;
      return DecodeResult::Corrupt;
    }
    jpeg_create_decompress(&cinfo_);
    created_ = true;
    jpeg_mem_src(&cinfo_, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo_, TRUE);
    if (!DimensionsAllowed(cinfo_.image_width, cinfo_.image_height)) return DecodeResult::TooLarge;
    cmyk_ = cinfo_.jpeg_color_space == JCS_CMYK || cinfo_.jpeg_color_space == JCS_YCCK;
    // BGRA straight from libjpeg-turbo (alpha bytes 0xFF): no conversion of our own.
    cinfo_.out_color_space = cmyk_ ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo_);
    if (!DimensionsAllowed(cinfo_.output_width, cinfo_.output_height)) return DecodeResult::TooLarge;
    width_ = cinfo_.output_width;
    height_ = cinfo_.output_height;
    started_ = true;
    return DecodeResult::Ok;
  }

  DecodeResult ReadRows(uint8_t* top, ptrdiff_t stride) override {
    if (!started_) return DecodeResult::Corrupt;
    if (setjmp(err_.jump)) {
      // A fatal error in the middle of the picture's data (a marker that
      // has no place there): as for data that ends early, the rows decoded
      // so far are kept and the rest are mid-grey, the colour libjpeg gives
      // missing data.
      started_ = false;
      for (uint32_t y = cinfo_.output_scanline; y < height_; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(top + ptrdiff_t(y) * stride);
        std::fill(row, row + width_, 0xFF808080u);
      }
      return DecodeResult::Ok;
    }
    started_ = false;
    const bool inverted = cinfo_.saw_Adobe_marker;
    while (cinfo_.output_scanline < height_) {
      JSAMPROW row = top + ptrdiff_t(cinfo_.output_scanline) * stride;
      jpeg_read_scanlines(&cinfo_, &row, 1);
      if (cmyk_) {  // in place: 4 bytes of C, M, Y, K become one BGRA pixel
        uint32_t* px = reinterpret_cast<uint32_t*>(row);
        for (uint32_t x = 0; x < width_; ++x) {
          const uint8_t* c = reinterpret_cast<const uint8_t*>(&px[x]);
          uint32_t C = c[0], M = c[1], Y = c[2], K = c[3];
          if (!inverted) { C = 255 - C; M = 255 - M; Y = 255 - Y; K = 255 - K; }
          uint32_t r = (C * K + 127) / 255, g = (M * K + 127) / 255, b = (Y * K + 127) / 255;
          px[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
      }
    }
    jpeg_finish_decompress(&cinfo_);
    return DecodeResult::Ok;
  }

 private:
  jpeg_decompress_struct cinfo_;
  JpegError err_;
  bool created_ = false;
  bool started_ = false;
  bool cmyk_ = false;
};

template <class Decoder>
std::unique_ptr<RowDecoder> Start(const uint8_t* data, size_t size, DecodeResult* result) {
  auto decoder = std::unique_ptr<Decoder>(new (std::nothrow) Decoder);
  if (!decoder) {
    *result = DecodeResult::OutOfMemory;
    return nullptr;
  }
  *result = decoder->Start(data, size);
  if (*result != DecodeResult::Ok) return nullptr;
  return decoder;
}

// Decodes a whole picture through its row decoder into `image`.
DecodeResult DecodeRows(std::unique_ptr<RowDecoder> decoder, DecodeResult started, DecodedImage* image) {
  if (!decoder) return started;
  DecodeResult r = AllocateImage(image, decoder->width(), decoder->height());
  if (r != DecodeResult::Ok) return r;
  r = decoder->ReadRows(reinterpret_cast<uint8_t*>(image->pixels.data()), ptrdiff_t(image->width) * 4);
  if (r != DecodeResult::Ok) {
    image->pixels.clear();
    return r;
  }
  image->hasAlpha = decoder->hasAlpha();
  return DecodeResult::Ok;
}

}  // namespace

std::unique_ptr<RowDecoder> StartRowDecoder(const uint8_t* data, size_t size, DecodeResult* result) {
  if (data && LooksLikePng(data, size)) return Start<PngDecoder>(data, size, result);
  if (data && LooksLikeJpeg(data, size)) return Start<JpegDecoder>(data, size, result);
  *result = DecodeResult::UnknownFormat;
  return nullptr;
}

DecodeResult DecodePng(const uint8_t* data, size_t size, DecodedImage* image) {
  DecodeResult started;
  auto decoder = Start<PngDecoder>(data, size, &started);
  return DecodeRows(std::move(decoder), started, image);
}

DecodeResult DecodeJpeg(const uint8_t* data, size_t size, DecodedImage* image) {
  DecodeResult started;
  auto decoder = Start<JpegDecoder>(data, size, &started);
  return DecodeRows(std::move(decoder), started, image);
}

}  // namespace winport::gdiplus
