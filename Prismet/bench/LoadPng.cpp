// LoadPng800x600: an 800×600 PNG with alpha loaded into a texture layer
// ("SetImage" through the engine's streams), against decoding the same file
// with libpng alone, both timed in the same run. Counter ratio_vs_libpng:
// load time over decode time.
#include <benchmark/benchmark.h>
#include <png.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include <velmoria/Stream.h>

#include "BenchDevice.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// A picture with smooth gradients, some texture and a soft alpha edge, as a
// game's character or background art would be.
std::vector<uint8_t> MakePng(int width, int height) {
  std::vector<uint8_t> rgba(size_t(width) * height * 4);
  uint32_t noise = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      noise = noise * 1103515245u + 12345u;
      uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
      p[0] = uint8_t((x * 255) / width);
      p[1] = uint8_t((y * 255) / height);
      p[2] = uint8_t(128 + ((noise >> 16) & 15));
      const int edge = std::min(std::min(x, width - 1 - x), std::min(y, height - 1 - y));
      p[3] = uint8_t(std::min(255, edge * 4));
    }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = uint32_t(width);
  image.height = uint32_t(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

// libpng alone: the file read whole and decoded to 32-bit pixels.
bool DecodeWithLibpng(const fs::path& path, std::vector<uint8_t>& pixels) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return false;
  image.format = PNG_FORMAT_BGRA;
  pixels.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
}

// The picture in a game folder of its own, the engine's streams mounted on
// it once for the whole program (the benchmark function runs several times).
struct PictureFolder {
  PictureFolder() : folder("prismet-bench") {
    png = MakePng(800, 600);
    path = fs::path(folder.path()) / "picture.png";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    const fs::path saved = fs::current_path();
    fs::current_path(folder.path());
    mounted = InitializeStream() != 0;
    fs::current_path(saved);
  }
  ~PictureFolder() { TerminateStream(); }
  testsupport::TempFolder folder;
  std::vector<uint8_t> png;
  fs::path path;
  bool mounted = false;
};

void LoadPng800x600(benchmark::State& state) {
  static PictureFolder picture;
  bench::BenchDevice device;
  Layer* layer = prismet::Instantiate(0, 0, 1, 1);
  if (!device.ok() || picture.png.empty() || !picture.mounted || layer == nullptr) {
    state.SkipWithError("no device or picture");
  } else {
    std::vector<uint8_t> pixels;
    double loadSeconds = 0, libpngSeconds = 0;
    for (auto _ : state) {
      auto t0 = std::chrono::steady_clock::now();
      const bool decoded = DecodeWithLibpng(picture.path, pixels);
      auto t1 = std::chrono::steady_clock::now();
      const intptr_t loaded = layer->Invoke(layer, u"SetImage", reinterpret_cast<intptr_t>(u"picture.png"), 1);
      auto t2 = std::chrono::steady_clock::now();
      if (!decoded || loaded == 0) {
        state.SkipWithError("load failed");
        break;
      }
      benchmark::DoNotOptimize(pixels.data());
      libpngSeconds += std::chrono::duration<double>(t1 - t0).count();
      loadSeconds += std::chrono::duration<double>(t2 - t1).count();
      state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    if (libpngSeconds > 0) state.counters["ratio_vs_libpng"] = loadSeconds / libpngSeconds;
  }
  if (layer != nullptr) layer->Release(layer);
}
BENCHMARK(LoadPng800x600)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
