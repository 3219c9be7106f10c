// RasterFrame/800, /1080 and /2160: the typical frame drawn straight
// through the rasteriser (no device), the back buffer then copied out as a
// headless present keeps it.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bands.h"
#include "raster.h"
#include "scene.h"
#include "timing.h"

namespace {

using namespace winport::raster;

void RasterFrame(benchmark::State& state) {
  const scene::Mapping m = scene::MappingFor(int(state.range(0)));
  std::vector<scene::Picture> pictures = scene::Pictures();
  std::vector<Surface> textures;
  for (scene::Picture& p : pictures)
    textures.push_back(Surface{reinterpret_cast<uint8_t*>(p.pixels.data()), p.texWidth * 4, p.texWidth, p.texHeight,
                               Format::A8R8G8B8});
  const std::vector<scene::Draw> draws = scene::Draws();
  std::vector<uint32_t> back(size_t(m.width) * m.height), presented(back.size());
  const Surface target{reinterpret_cast<uint8_t*>(back.data()), m.width * 4, m.width, m.height, Format::X8R8G8B8};

  DrawState s;
  s.target = target;
  s.clip = Rect{0, 0, m.width, m.height};
  s.stage.colorOp = TextureOp::Modulate;
  s.stage.colorArg1 = TextureArg::Texture;
  s.stage.colorArg2 = TextureArg::Diffuse;
  s.stage.alphaOp = TextureOp::Modulate;
  s.stage.alphaArg1 = TextureArg::Texture;
  s.stage.alphaArg2 = TextureArg::Diffuse;
  s.sampler.minFilter = s.sampler.magFilter = Filter::Linear;
  s.blend.enable = true;
  s.blend.src = Blend::SrcAlpha;
  s.blend.dest = Blend::InvSrcAlpha;

  scene::RunFrames(
      state, back.size(),
      [&] {
    Clear(&target, nullptr, s.clip, nullptr, 0, kClearTarget, 0xFF000000, 1.0f, 0);
    for (const scene::Draw& d : draws) {
      const Surface& tex = textures[size_t(d.picture)];
      s.texture = &tex;
      auto X = [&](int x) { return float(x) * m.scale + m.tx; };
      auto Y = [&](int y) { return float(y) * m.scale + m.ty; };
      const float u0 = float(double(float(d.sx)) / tex.width), u1 = float(double(float(d.sx + d.sw)) / tex.width);
      const float v0 = float(double(float(d.sy)) / tex.height), v1 = float(double(float(d.sy + d.sh)) / tex.height);
      const uint32_t diffuse = d.alpha << 24 | 0xFFFFFF;
      const Vertex v[4] = {{X(d.dx), Y(d.dy), 0, 1, diffuse, u0, v0},
                           {X(d.dx + d.dw), Y(d.dy), 0, 1, diffuse, u1, v0},
                           {X(d.dx), Y(d.dy + d.dh), 0, 1, diffuse, u0, v1},
                           {X(d.dx + d.dw), Y(d.dy + d.dh), 0, 1, diffuse, u1, v1}};
      DrawPrimitive(s, Primitive::TriangleStrip, v, 2);
    }
    std::memcpy(presented.data(), back.data(), back.size() * 4);
    benchmark::ClobberMemory();
      },
      [](int threads) { SetDrawThreads(threads); });
}

}  // namespace

BENCHMARK(RasterFrame)->Arg(800)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);
