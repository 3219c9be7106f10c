// Decoding a 1920 × 1080 PNG and JPEG through the engine's image path
// (LoadImageLayerFromStream: global memory, IStream, GDI+ bitmap, layer
// resize and draw), through making the GDI+ bitmap alone (which reads and
// checks the picture's header; its rows are decoded when it is drawn), and
// directly with libpng and libjpeg-turbo as the reference. Compare each
// path with the direct decode of the same format in the same run; the
// engine's path also reports "ratio", its time over the direct decode's
// measured in the same iterations (the two in turn going first), which a
// busy machine skews far less, and "cpu_ratio", the same ratio of the
// thread's processor time, which time other processes take does not skew.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include <windows.h>
#include <gdiplus.h>

#include <testsupport/GdiplusSession.h>
#include <testsupport/Spent.h>
#include <velmoria/Layers.h>

#include "MemoryHandle.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// A picture with smooth areas and fine detail, like a background image.
std::vector<uint8_t> Picture(int channels) {
  std::vector<uint8_t> p(size_t(kWidth) * kHeight * channels);
  uint32_t noise = 12345;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      noise = noise * 1103515245u + 12345u;
      uint8_t* px = &p[(size_t(y) * kWidth + x) * channels];
      px[0] = uint8_t(x * 255 / kWidth);
      px[1] = uint8_t(y * 255 / kHeight);
      px[2] = uint8_t(((x / 40 + y / 40) & 1) ? 200 : 40) ^ uint8_t((noise >> 24) & 15);
      if (channels == 4) px[3] = 255;
    }
  return p;
}

const std::vector<uint8_t>& PngFile() {
  static const std::vector<uint8_t> file = [] {
    std::vector<uint8_t> pixels = Picture(3);
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::vector<uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
    out.resize(size);
    return out;
  }();
  return file;
}

const std::vector<uint8_t>& JpegFile() {
  static const std::vector<uint8_t> file = [] {
    std::vector<uint8_t> pixels = Picture(3);
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = kWidth;
    c.image_height = kHeight;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
      JSAMPROW row = &pixels[size_t(c.next_scanline) * kWidth * 3];
      jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&c);
    std::free(buffer);
    return out;
  }();
  return file;
}

void StartGdiplus() { static testsupport::GdiplusSession started; }

// The direct decodes, into memory the caller keeps.
void DecodeDirectPng(const std::vector<uint8_t>& file, std::vector<uint32_t>& pixels) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  png_image_begin_read_from_memory(&image, file.data(), file.size());
  image.format = PNG_FORMAT_BGRA;
  png_image_finish_read(&image, nullptr, pixels.data(), kWidth * 4, nullptr);
  benchmark::DoNotOptimize(pixels.data());
}

void DecodeDirectJpeg(const std::vector<uint8_t>& file, std::vector<uint32_t>& pixels) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), file.size());
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&d);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(&pixels[size_t(d.output_scanline) * kWidth]);
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  benchmark::DoNotOptimize(pixels.data());
}

void BM_DirectLibpng(benchmark::State& state) {
  const auto& file = PngFile();
  std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
  for (auto _ : state) DecodeDirectPng(file, pixels);
}

void BM_DirectLibjpeg(benchmark::State& state) {
  const auto& file = JpegFile();
  std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
  for (auto _ : state) DecodeDirectJpeg(file, pixels);
}

void GdiplusBitmap(benchmark::State& state, const std::vector<uint8_t>& file) {
  StartGdiplus();
  for (auto _ : state) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, file.size());
    std::memcpy(GlobalLock(block), file.data(), file.size());
    GlobalUnlock(block);
    IStream* stream = nullptr;
    CreateStreamOnHGlobal(block, TRUE, &stream);
    Gdiplus::Bitmap bitmap(stream);
    stream->Release();
    if (bitmap.GetWidth() != kWidth) state.SkipWithError("decode failed");
  }
}

using testsupport::Measure;
using testsupport::Spent;

// The engine's path, timed alone; "ratio" and "cpu_ratio" compare it with
// the direct decode of the same file run in the same iterations, the two
// taking turns at going first.
void ImagePath(benchmark::State& state, const std::vector<uint8_t>& file,
               void (*direct)(const std::vector<uint8_t>&, std::vector<uint32_t>&)) {
  StartGdiplus();
  // The engine's own built-in layer, as the game makes it.
  Layer* layer = CreateLayer(u"", 0, 0, 1, 1);
  if (!layer) {
    state.SkipWithError("no layer");
    return;
  }
  MemoryHandle handle;
  handle.bytes = file;
  std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
  double subject = 0, reference = 0, subjectCpu = 0, referenceCpu = 0;
  bool pathFirst = true;
  auto load = [&] {
    if (!LoadImageLayerFromStream(layer, &handle)) state.SkipWithError("load failed");
  };
  auto decode = [&] { direct(file, pixels); };
  for (auto _ : state) {
    Spent p, d;
    if (pathFirst) {
      p = Measure(load);
      d = Measure(decode);
    } else {
      d = Measure(decode);
      p = Measure(load);
    }
    state.SetIterationTime(p.wall);
    subject += p.wall;
    reference += d.wall;
    subjectCpu += p.cpu;
    referenceCpu += d.cpu;
    pathFirst = !pathFirst;
  }
  DestroyLayer(layer);
  state.counters["ratio"] = subject / reference;
  state.counters["cpu_ratio"] = subjectCpu / referenceCpu;
}

void BM_GdiplusBitmapPng(benchmark::State& s) { GdiplusBitmap(s, PngFile()); }
void BM_GdiplusBitmapJpeg(benchmark::State& s) { GdiplusBitmap(s, JpegFile()); }
void BM_ImagePathPng(benchmark::State& s) { ImagePath(s, PngFile(), DecodeDirectPng); }
void BM_ImagePathJpeg(benchmark::State& s) { ImagePath(s, JpegFile(), DecodeDirectJpeg); }

BENCHMARK(BM_DirectLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdiplusBitmapPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImagePathPng)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectLibjpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdiplusBitmapJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImagePathJpeg)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
