// bench/font_benchmark:
//  TypeMessage: a 256-character Japanese message typed into a font layer one
//    character per frame ("AddText" of one character; "TextClear" when the
//    message is complete), counter us_per_frame.
//  FullLayer: a 600×200 font layer drawn from scratch ("TextClear" and one
//    "AddText" of eight full lines), against FreeType rendering the same
//    glyphs straight into memory of the same size in the same run (clear,
//    load and render each glyph, write its coverage as A8R8G8B8), counter
//    ratio_vs_freetype.
#include <benchmark/benchmark.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include <velmoria/DebugInfo.h>
#include <velmoria/Layers.h>

#include "LayerEnvironment.h"

namespace {

const std::u16string kMessage =
    u"春の風が窓を揺らし、遠くで鐘が鳴った。彼女は古い手紙を開き、懐かしい文字を指でなぞる。"
    u"「また会える日まで」と書かれたその一行が、胸の奥で静かに響いた。Velmoria の夜は長い。"
    u"街の灯りがひとつ、またひとつと消えていく。窓辺に置いた紅茶はすっかり冷めていたが、"
    u"彼女は気にも留めずに頁をめくった。遠い日の約束を、今もまだ覚えている。明日の朝には港へ向かおう。"
    u"船の汽笛が聞こえたら、それが合図だ。";

std::u16string Message256() {
  std::u16string m;
  while (m.size() < 256) m += kMessage;
  m.resize(256);
  return m;
}

// Eight lines of 25 full-width characters: 600×200 at 24 pixels.
std::u16string FullLayerText() {
  std::u16string text;
  size_t at = 0;
  for (int line = 0; line < 8; ++line) {
    for (int i = 0; i < 25; ++i) {
      char16_t c = kMessage[at++ % kMessage.size()];
      if (c < 0x3000) c = u'語';  // full-width only, so that the lines fill the width
      text += c;
    }
    if (line < 7) text += u"\r";
  }
  return text;
}

std::u16string PluginFolder() {
  std::u16string folder;
  for (char c : std::string(PLUGIN_FOLDER)) folder += char16_t(c);
  return folder + u"/";
}

int Quiet(const WCHAR*, const WCHAR*) { return 0; }

glyphontest::LayerEnvironment& Environment() {
  SetErrorCatcher(&Quiet);  // the texture plug-in reports every texture it makes
  static auto* env = new glyphontest::LayerEnvironment(PluginFolder().c_str());
  return *env;
}

Layer* MakeLayer(int width, int height, int emHeight) {
  Layer* layer = CreateLayer(u"Glyphon", 0, 0, width, height);
  if (!layer) return nullptr;
  LOGFONTW lf = *reinterpret_cast<const LOGFONTW*>(layer->Invoke(layer, u"GetFont", 0, 0));
  lf.lfHeight = -emHeight;
  layer->Invoke(layer, u"SetFont", reinterpret_cast<intptr_t>(&lf), 0);
  return layer;
}

void TypeMessage(benchmark::State& state) {
  if (!Environment().ok) return state.SkipWithError("no device or texture plug-in");
  Layer* layer = MakeLayer(800, 160, 32);
  if (!layer) return state.SkipWithError("no font layer");
  const std::u16string message = Message256();
  size_t at = 0;
  char16_t one[2] = {0, 0};
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (at == message.size()) {
      layer->Invoke(layer, u"TextClear", 0, 0);
      at = 0;
    }
    one[0] = message[at++];
    benchmark::DoNotOptimize(layer->Invoke(layer, u"AddText", reinterpret_cast<intptr_t>(one), 0));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["us_per_frame"] = seconds * 1e6 / double(state.iterations());
  DestroyLayer(layer);
}

// FreeType alone: the same glyphs from the same file at the same size,
// rendered and written into 600×200 A8R8G8B8 memory.
class FreeTypeReference {
 public:
  FreeTypeReference(int emHeight) : pixels_(600 * 200) {
    FcPattern* p = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=ja"));
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult r;
    FcPattern* m = FcFontMatch(nullptr, p, &r);
    FcChar8* file = nullptr;
    int index = 0;
    if (m && FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch) {
      FcPatternGetInteger(m, FC_INDEX, 0, &index);
      ok_ = FT_Init_FreeType(&lib_) == 0 &&
            FT_New_Face(lib_, reinterpret_cast<const char*>(file), index, &face_) == 0 &&
            FT_Set_Pixel_Sizes(face_, 0, FT_UInt(emHeight)) == 0;
      ascent_ = int((face_->size->metrics.ascender + 63) >> 6);
      lineHeight_ = int((face_->size->metrics.height + 63) >> 6);
    }
    if (m) FcPatternDestroy(m);
    FcPatternDestroy(p);
  }
  ~FreeTypeReference() {
    if (face_) FT_Done_Face(face_);
    if (lib_) FT_Done_FreeType(lib_);
  }
  bool ok() const { return ok_; }

  void Draw(const std::u16string& text) {
    std::fill(pixels_.begin(), pixels_.end(), 0x00FFFFFFu);
    int penX = 0, penY = 0;
    for (char16_t c : text) {
      if (c == u'\r') {
        penX = 0;
        penY += lineHeight_;
        continue;
      }
      if (FT_Load_Char(face_, c, FT_LOAD_RENDER | FT_LOAD_NO_BITMAP) != 0) continue;
      const FT_GlyphSlot g = face_->glyph;
      const int left = penX + g->bitmap_left, top = penY + ascent_ - g->bitmap_top;
      for (int y = 0; y < int(g->bitmap.rows); ++y) {
        const int ty = top + y;
        if (ty < 0 || ty >= 200) continue;
        const uint8_t* row = g->bitmap.buffer + y * g->bitmap.pitch;
        for (int x = 0; x < int(g->bitmap.width); ++x) {
          const int tx = left + x;
          if (tx < 0 || tx >= 600) continue;
          pixels_[size_t(ty) * 600 + tx] = uint32_t(row[x]) << 24 | 0x00FFFFFF;
        }
      }
      penX += int(g->advance.x >> 6);
    }
    benchmark::DoNotOptimize(pixels_.data());
  }

 private:
  bool ok_ = false;
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
  int ascent_ = 0, lineHeight_ = 0;
  std::vector<uint32_t> pixels_;
};

template <typename F>
double BestSeconds(F&& f) {
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    const int runs = 10;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / runs);
  }
  return best;
}

void FullLayer(benchmark::State& state) {
  if (!Environment().ok) return state.SkipWithError("no device or texture plug-in");
  Layer* layer = MakeLayer(600, 200, 24);
  FreeTypeReference reference(24);
  if (!layer || !reference.ok()) return state.SkipWithError("no font layer or font");
  const std::u16string text = FullLayerText();
  auto draw = [&] {
    layer->Invoke(layer, u"TextClear", 0, 0);
    benchmark::DoNotOptimize(layer->Invoke(layer, u"AddText", reinterpret_cast<intptr_t>(text.c_str()), 0));
  };
  const double freetype = BestSeconds([&] { reference.Draw(text); });
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    draw();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["ratio_vs_freetype"] = seconds / double(state.iterations()) / freetype;
  DestroyLayer(layer);
}

BENCHMARK(TypeMessage);
BENCHMARK(FullLayer);

}  // namespace
