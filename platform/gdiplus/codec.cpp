// Format detection and the PNG (libpng) and JPEG (libjpeg-turbo) decoders.
#include "gdiplus/codec.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <png.h>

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

// PNG through libpng's simplified reader: every colour type, bit depth and
// interlacing comes out as 8-bit BGRA with straight alpha.
DecodeResult DecodePng(const uint8_t* data, size_t size, DecodedImage* image) {
  png_image png;
  std::memset(&png, 0, sizeof(png));
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data, size)) return DecodeResult::Corrupt;
  if (!DimensionsAllowed(png.width, png.height)) {
    png_image_free(&png);
    return DecodeResult::TooLarge;
  }
  image->hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;  // tRNS included
  png.format = PNG_FORMAT_BGRA;
  DecodeResult r = AllocateImage(image, png.width, png.height);
  if (r != DecodeResult::Ok) {
    png_image_free(&png);
    return r;
  }
  if (!png_image_finish_read(&png, nullptr, image->pixels.data(), png_int_32(png.width * 4), nullptr)) {
    png_image_free(&png);
    image->pixels.clear();
    return DecodeResult::Corrupt;
  }
  return DecodeResult::Ok;
}

namespace {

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

}  // namespace

// JPEG through libjpeg-turbo: baseline and progressive, grey, YCbCr and
// CMYK/YCCK (converted here; Adobe files store CMYK inverted).
DecodeResult DecodeJpeg(const uint8_t* data, size_t size, DecodedImage* image) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegErrorExit;
  err.mgr.emit_message = JpegSilent;
  err.mgr.output_message = JpegNoOutput;
  // Nothing with a destructor may live across setjmp: the pixels are in
  // `image`, which outlives this function.
  DecodeResult result = DecodeResult::Corrupt;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    image->pixels.clear();
    return result;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  if (!DimensionsAllowed(cinfo.image_width, cinfo.image_height)) {
    jpeg_destroy_decompress(&cinfo);
    return DecodeResult::TooLarge;
  }
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  DecodeResult alloc = AllocateImage(image, cinfo.output_width, cinfo.output_height);
  if (alloc != DecodeResult::Ok) {
    jpeg_destroy_decompress(&cinfo);
    return alloc;
  }
  const bool inverted = cinfo.saw_Adobe_marker;
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(&image->pixels[size_t(cinfo.output_scanline) * image->width]);
    jpeg_read_scanlines(&cinfo, &row, 1);
    if (cmyk) {  // in place: 4 bytes of C, M, Y, K become one BGRA pixel
      uint32_t* px = reinterpret_cast<uint32_t*>(row);
      for (uint32_t x = 0; x < image->width; ++x) {
        const uint8_t* c = reinterpret_cast<const uint8_t*>(&px[x]);
        uint32_t C = c[0], M = c[1], Y = c[2], K = c[3];
        if (!inverted) { C = 255 - C; M = 255 - M; Y = 255 - Y; K = 255 - K; }
        uint32_t r = (C * K + 127) / 255, g = (M * K + 127) / 255, b = (Y * K + 127) / 255;
        px[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  // libjpeg fills the alpha byte of BGRA output with 0xFF already.
  image->hasAlpha = false;
  return DecodeResult::Ok;
}

}  // namespace winport::gdiplus
