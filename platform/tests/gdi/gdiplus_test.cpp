#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <windows.h>
#include <gdiplus.h>

#include <testsupport/GdiplusEnvironment.h>
#include <testsupport/TempFolder.h>

#include "Surface.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::string& path) { return testsupport::ReadWholeFile(path); }

// A GDI+ bitmap decoded from bytes through an IStream on global memory.
std::unique_ptr<Gdiplus::Bitmap> Decode(const Bytes& bytes, Gdiplus::Status* status) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!bytes.empty()) {
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
  }
  IStream* stream = nullptr;
  EXPECT_EQ(CreateStreamOnHGlobal(block, TRUE, &stream), S_OK);
  auto bitmap = std::make_unique<Gdiplus::Bitmap>(stream);
  stream->Release();
  *status = bitmap->GetLastStatus();
  return bitmap;
}

struct Reference {
  const char* file;
  int tolerance;  // per channel, against ImageMagick's decoding
};

class RealImages : public ::testing::TestWithParam<Reference> {};

// Images made with ImageMagick (rose:) in many encodings; the reference is
// ImageMagick's own decoding of the same file to raw RGBA (for TGA with
// -auto-orient: ImageMagick keeps a TGA's bottom-left origin as metadata).
TEST_P(RealImages, DecodeLikeImageMagick) {
  const Reference& ref = GetParam();
  const std::string path = std::string(TEST_IMAGES) + "/" + ref.file;
  Bytes file = ReadFile(path), rgba = ReadFile(path + ".rgba");
  ASSERT_FALSE(file.empty());
  ASSERT_EQ(rgba.size(), 70u * 46u * 4u);
  Gdiplus::Status status;
  auto bitmap = Decode(file, &status);
  ASSERT_EQ(status, Gdiplus::Ok);
  ASSERT_EQ(bitmap->GetWidth(), 70u);
  ASSERT_EQ(bitmap->GetHeight(), 46u);
  int worst = 0;
  for (int y = 0; y < 46; ++y) {
    for (int x = 0; x < 70; ++x) {
      Gdiplus::Color c;
      ASSERT_EQ(bitmap->GetPixel(x, y, &c), Gdiplus::Ok);
      const uint8_t* e = &rgba[(size_t(y) * 70 + x) * 4];
      ASSERT_EQ(c.GetA(), e[3]) << ref.file << " alpha at " << x << "," << y;
      if (e[3] == 0) continue;  // colour of a transparent pixel does not matter
      worst = std::max({worst, std::abs(c.GetR() - e[0]), std::abs(c.GetG() - e[1]),
                        std::abs(c.GetB() - e[2])});
    }
  }
  EXPECT_LE(worst, ref.tolerance) << ref.file;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RealImages,
    ::testing::Values(Reference{"palette.png", 0}, Reference{"grey.png", 0},
                      Reference{"rgb16.png", 1}, Reference{"interlaced.png", 0},
                      Reference{"alpha.png", 0}, Reference{"baseline.jpg", 2},
                      Reference{"progressive.jpg", 2}, Reference{"cmyk.jpg", 2},
                      Reference{"palette.gif", 0}, Reference{"interlaced.gif", 0},
                      Reference{"transparent.gif", 0}, Reference{"rgb24.bmp", 0},
                      Reference{"palette8.bmp", 0}, Reference{"argb32.bmp", 0},
                      Reference{"rose.tga", 0}, Reference{"rose_rle.tga", 0},
                      Reference{"alpha_rle.tga", 0}),
    [](const auto& info) {
      std::string n = info.param.file;
      for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

// Pictures shipped by Debian packages, decoded against ImageMagick's reading
// of the same files at test time.
TEST(RealImagesFromPackages, DecodeLikeImageMagick) {
  const char* candidates[] = {"/usr/share/gitweb/static/git-logo.png",
                              "/usr/share/gitweb/static/git-favicon.png",
                              "/usr/share/doc/libxslt1-dev/html/node.gif",
                              "/usr/share/doc/libxslt1-dev/html/processing.gif"};
  const testsupport::TempFolder folder("gdiplus-package-images");
  const std::string raw = folder.Path("package_image.rgba");
  int checked = 0;
  for (const char* path : candidates) {
    if (!std::filesystem::exists(path)) continue;
    const std::string command = std::string("convert '") + path + "[0]' -depth 8 RGBA:'" + raw +
                                "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) continue;
    Bytes rgba = ReadFile(raw);
    Gdiplus::Status status;
    auto bitmap = Decode(ReadFile(path), &status);
    ASSERT_EQ(status, Gdiplus::Ok) << path;
    const UINT w = bitmap->GetWidth(), h = bitmap->GetHeight();
    ASSERT_EQ(size_t(w) * h * 4, rgba.size()) << path;
    for (UINT i = 0; i < w * h; ++i) {
      Gdiplus::Color c;
      bitmap->GetPixel(INT(i % w), INT(i / w), &c);
      ASSERT_EQ(c.GetA(), rgba[i * 4 + 3]) << path << " pixel " << i;
      if (c.GetA() == 0) continue;
      ASSERT_NEAR(c.GetR(), rgba[i * 4], 1) << path << " pixel " << i;
      ASSERT_NEAR(c.GetG(), rgba[i * 4 + 1], 1) << path << " pixel " << i;
      ASSERT_NEAR(c.GetB(), rgba[i * 4 + 2], 1) << path << " pixel " << i;
    }
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "no packaged images or no ImageMagick here";
}

// A 32-bit BMP as the engine writes it: bottom-up rows, BI_RGB.
Bytes Bmp32(int w, int h, const std::vector<uint32_t>& topDownPixels) {
  Bytes b(54 + size_t(w) * h * 4, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, uint32_t(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(w));
  put32(22, uint32_t(h));
  b[26] = 1;
  b[28] = 32;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) put32(54 + (size_t(h - 1 - y) * w + x) * 4, topDownPixels[size_t(y) * w + x]);
  return b;
}

TEST(GdiplusBmp, TrailingBytesAreIgnoredAndFourthByteIsNotAlpha) {
  Bytes bmp = Bmp32(2, 2, {0x00112233, 0x80445566, 0xFF778899, 0x01AABBCC});
  for (int i = 0; i < 100; ++i) bmp.push_back(uint8_t(i));  // a save block behind the image
  Gdiplus::Status status;
  auto bitmap = Decode(bmp, &status);
  ASSERT_EQ(status, Gdiplus::Ok);
  Gdiplus::Color c;
  bitmap->GetPixel(0, 0, &c);
  EXPECT_EQ(c.GetValue(), 0xFF112233u);
  bitmap->GetPixel(1, 1, &c);
  EXPECT_EQ(c.GetValue(), 0xFFAABBCCu);
  EXPECT_EQ(bitmap->GetPixelFormat(), Gdiplus::PixelFormat32bppRGB);
}

TEST(GdiplusHostileInput, RefusedWithAStatus) {
  const std::string dir = TEST_IMAGES;
  Bytes png = ReadFile(dir + "/alpha.png"), jpg = ReadFile(dir + "/progressive.jpg"),
        gif = ReadFile(dir + "/palette.gif"), tga = ReadFile(dir + "/rose_rle.tga");
  struct Case {
    const char* what;
    Bytes bytes;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o'}},
      {"truncated png", Bytes(png.begin(), png.begin() + png.size() / 2)},
      {"png header only", Bytes(png.begin(), png.begin() + 33)},
      {"truncated gif", Bytes(gif.begin(), gif.begin() + 20)},
      {"truncated tga", Bytes(tga.begin(), tga.begin() + tga.size() / 2)},
      {"jpeg header only", Bytes(jpg.begin(), jpg.begin() + 20)},
  };
  // A BMP claiming far more pixels than the file holds, and one beyond the caps.
  Bytes bmp = Bmp32(2, 2, {0, 0, 0, 0});
  bmp[18] = 0xFF; bmp[19] = 0x7F;  // width 32767
  cases.push_back({"bmp larger than its bytes", bmp});
  bmp[20] = 0x01;  // width > 16384 and area beyond the cap
  cases.push_back({"bmp beyond the caps", bmp});
  // A PNG whose header says 100000 × 100000 (CRC fixed so libpng reads it).
  Bytes big = png;
  big[16] = 0; big[17] = 0x01; big[18] = 0x86; big[19] = 0xA0;
  big[20] = 0; big[21] = 0x01; big[22] = 0x86; big[23] = 0xA0;
  uint32_t crc = 0xFFFFFFFFu;
  for (int i = 12; i < 29; ++i) {
    crc ^= big[size_t(i)];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  crc ^= 0xFFFFFFFFu;
  big[29] = uint8_t(crc >> 24); big[30] = uint8_t(crc >> 16); big[31] = uint8_t(crc >> 8); big[32] = uint8_t(crc);
  cases.push_back({"png beyond the caps", big});
  // A TGA header claiming 60000 × 60000.
  Bytes hugeTga(18 + 16, 0);
  hugeTga[2] = 2; hugeTga[12] = 0x60; hugeTga[13] = 0xEA; hugeTga[14] = 0x60; hugeTga[15] = 0xEA;
  hugeTga[16] = 32;
  cases.push_back({"tga beyond the caps", hugeTga});
  // A 6 × 5 GIF whose frame claims 65530 × 58611 pixels (found by fuzzing:
  // the frame's indexes were sized from its claim before any cap).
  Bytes hugeFrame = gif;
  const Bytes frameHeader = {0x2C, 0, 0, 0, 0, 0xFA, 0xFF, 0xF3, 0xE4, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
  hugeFrame.resize(13);  // header and logical screen, no palette
  hugeFrame[10] = 0;
  hugeFrame.insert(hugeFrame.end(), frameHeader.begin(), frameHeader.end());
  cases.push_back({"gif frame beyond the caps", hugeFrame});
  for (const Case& c : cases) {
    Gdiplus::Status status;
    auto bitmap = Decode(c.bytes, &status);
    EXPECT_NE(status, Gdiplus::Ok) << c.what;
    EXPECT_EQ(bitmap->GetWidth(), 0u) << c.what;
  }
  Gdiplus::Status status;
  EXPECT_EQ(Decode(big, &status)->GetWidth(), 0u);
  EXPECT_EQ(status, Gdiplus::ValueOverflow);
}


TEST(GdiplusGraphics, FillIsPremultipliedSourceOver) {
  Surface dib(4, 2);
  Gdiplus::Graphics g(dib.dc);
  ASSERT_EQ(g.GetLastStatus(), Gdiplus::Ok);
  Gdiplus::SolidBrush grey(Gdiplus::Color(0x80808080u));
  ASSERT_EQ(g.FillRectangle(&grey, 1, 0, 10, 1), Gdiplus::Ok);
  EXPECT_EQ(dib.bits[0], 0u);
  EXPECT_EQ(dib.bits[1], 0x80404040u);  // 0x80 × 128 / 255 = 64
  EXPECT_EQ(dib.bits[3], 0x80404040u);
  EXPECT_EQ(dib.bits[4], 0u);
  // Again over itself: a = 128 + 128 × 127 / 255 = 192, colour 64 + 64 × 127 / 255 = 96.
  ASSERT_EQ(g.FillRectangle(&grey, Gdiplus::Rect(1, 0, 1, 1)), Gdiplus::Ok);
  EXPECT_EQ(dib.bits[1], 0xC0606060u);
  Gdiplus::SolidBrush opaque(Gdiplus::Color(255, 1, 2, 3));
  ASSERT_EQ(g.FillRectangle(&opaque, -5, -5, 100, 100), Gdiplus::Ok);
  EXPECT_EQ(dib.bits[7], 0xFF010203u);
  EXPECT_EQ(g.FillRectangle(nullptr, 0, 0, 1, 1), Gdiplus::InvalidParameter);
}

TEST(GdiplusGraphics, DrawImageOneToOne) {
  Gdiplus::Status status;
  auto bitmap = Decode(ReadFile(std::string(TEST_IMAGES) + "/alpha.png"), &status);
  ASSERT_EQ(status, Gdiplus::Ok);
  Surface dib(80, 50);
  Gdiplus::Graphics g(dib.dc);
  ASSERT_EQ(g.DrawImage(bitmap.get(), 5, 2), Gdiplus::Ok);
  for (int y : {0, 20, 45}) {
    for (int x : {0, 35, 69}) {
      Gdiplus::Color c;
      bitmap->GetPixel(x, y, &c);
      const uint32_t a = c.GetA();
      auto pm = [&](uint32_t v) { return (v * a + 127) / 255; };
      const uint32_t expect = (a << 24) | (pm(c.GetR()) << 16) | (pm(c.GetG()) << 8) | pm(c.GetB());
      EXPECT_EQ(dib.bits[(y + 2) * 80 + x + 5], expect) << x << "," << y;
    }
  }
  EXPECT_EQ(dib.bits[0], 0u);  // outside the image: untouched
  Gdiplus::Graphics bad(reinterpret_cast<HDC>(&dib));
  EXPECT_NE(bad.GetLastStatus(), Gdiplus::Ok);
}

TEST(GdiplusStartup, RequiredAndCounted) {
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  input.GdiplusVersion = 2;
  EXPECT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::UnsupportedGdiplusVersion);
  EXPECT_EQ(Gdiplus::GdiplusStartup(nullptr, &input, nullptr), Gdiplus::InvalidParameter);
  input.GdiplusVersion = 1;
  ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
  Gdiplus::GdiplusShutdown(token);
  // The environment's start-up still holds.
  Gdiplus::SolidBrush brush(Gdiplus::Color(1, 2, 3));
  EXPECT_EQ(brush.GetLastStatus(), Gdiplus::Ok);
}

}  // namespace

namespace {

// Damaged copies of real files (bytes changed, files cut short) decode or
// fail with a status, never crash or read out of bounds (the sanitizer
// build checks the latter). Deterministic: a fixed generator.
TEST(GdiplusHostileInput, MutatedRealFiles) {
  const char* files[] = {"palette.png", "interlaced.png", "progressive.jpg", "cmyk.jpg",
                         "interlaced.gif", "transparent.gif", "palette8.bmp", "argb32.bmp",
                         "rose_rle.tga", "alpha_rle.tga"};
  uint32_t state = 0x2545F491u;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  int decoded = 0, refused = 0;
  for (const char* name : files) {
    const Bytes original = ReadFile(std::string(TEST_IMAGES) + "/" + name);
    ASSERT_FALSE(original.empty()) << name;
    for (int round = 0; round < 60; ++round) {
      Bytes damaged = original;
      const int changes = 1 + int(next() % 8);
      for (int k = 0; k < changes; ++k) damaged[next() % damaged.size()] = uint8_t(next());
      if (round % 3 == 0) damaged.resize(next() % damaged.size());
      Gdiplus::Status status;
      auto bitmap = Decode(damaged, &status);
      if (status == Gdiplus::Ok) {
        ++decoded;
        EXPECT_GT(bitmap->GetWidth(), 0u);
        Gdiplus::Color c;
        EXPECT_EQ(bitmap->GetPixel(INT(bitmap->GetWidth() - 1), INT(bitmap->GetHeight() - 1), &c), Gdiplus::Ok);
      } else {
        ++refused;
        EXPECT_EQ(bitmap->GetWidth(), 0u);
      }
    }
  }
  EXPECT_GT(decoded, 0);
  EXPECT_GT(refused, 0);
}


// The pixel DrawImage leaves on a zero destination: premultiplied.
uint32_t OverZero(const Gdiplus::Color& c) {
  const uint32_t a = c.GetA();
  auto pm = [&](uint32_t v) { return (v * a + 127) / 255; };
  return (a << 24) | (pm(c.GetR()) << 16) | (pm(c.GetG()) << 8) | pm(c.GetB());
}

// PNG and JPEG rows are decoded when first needed: drawn 1:1 into pixels
// laid out either way, at an offset, and drawn again, a picture gives what
// GetPixel reads from a copy of it.
TEST(GdiplusGraphics, PicturesDecodedWhenDrawnMatchTheirPixels) {
  for (const char* name : {"baseline.jpg", "progressive.jpg", "cmyk.jpg", "rgb16.png",
                           "palette.png", "interlaced.png", "alpha.png"}) {
    const Bytes bytes = ReadFile(std::string(TEST_IMAGES) + "/" + name);
    Gdiplus::Status status;
    auto drawn = Decode(bytes, &status);
    ASSERT_EQ(status, Gdiplus::Ok) << name;
    auto read = Decode(bytes, &status);
    ASSERT_EQ(status, Gdiplus::Ok) << name;
    const int w = int(drawn->GetWidth()), h = int(drawn->GetHeight());
    for (bool topDown : {true, false}) {
      for (int pass = 0; pass < 2; ++pass) {
        Surface px(w + 3, h + 2, topDown);
        Gdiplus::Graphics g(px.dc);
        ASSERT_EQ(g.DrawImage(drawn.get(), 2, 1), Gdiplus::Ok) << name;
        int wrong = 0;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            Gdiplus::Color c;
            ASSERT_EQ(read->GetPixel(x, y, &c), Gdiplus::Ok);
            if (px.At(x + 2, y + 1) != OverZero(c)) ++wrong;
          }
        EXPECT_EQ(wrong, 0) << name << (topDown ? " top-down" : " bottom-up") << " pass " << pass;
        EXPECT_EQ(px.At(1, 1), 0u) << name;  // beside the picture: untouched
        EXPECT_EQ(px.At(2, 0), 0u) << name;
        EXPECT_EQ(px.At(w + 2, h + 1), 0u) << name;
      }
    }
  }
}

// A PNG is checked when the bitmap is made, though its rows are decoded
// later: a damaged critical chunk is refused at once; a damaged ancillary
// chunk is ignored, as libpng does.
TEST(GdiplusPng, DamagedChunksAreFoundWhenTheBitmapIsMade) {
  const Bytes original = ReadFile(std::string(TEST_IMAGES) + "/palette.png");
  auto chunk = [&](const char* type) {
    for (size_t at = 8; at + 12 <= original.size();) {
      const size_t length = size_t(original[at]) << 24 | size_t(original[at + 1]) << 16 |
                            size_t(original[at + 2]) << 8 | original[at + 3];
      if (std::memcmp(&original[at + 4], type, 4) == 0) return at;
      at += length + 12;
    }
    return size_t(0);
  };
  const size_t idat = chunk("IDAT"), text = chunk("tEXt");
  ASSERT_NE(idat, 0u);
  ASSERT_NE(text, 0u);
  Gdiplus::Status status;
  Bytes damaged = original;
  damaged[idat + 8 + 20] ^= 0x40;  // inside the compressed rows
  EXPECT_EQ(Decode(damaged, &status)->GetWidth(), 0u);
  EXPECT_NE(status, Gdiplus::Ok);
  damaged = original;
  damaged[text + 10] ^= 0x40;
  auto kept = Decode(damaged, &status);
  ASSERT_EQ(status, Gdiplus::Ok);
  auto reference = Decode(original, &status);
  Gdiplus::Color a, b;
  ASSERT_EQ(kept->GetPixel(5, 5, &a), Gdiplus::Ok);
  ASSERT_EQ(reference->GetPixel(5, 5, &b), Gdiplus::Ok);
  EXPECT_EQ(a.GetValue(), b.GetValue());
}

// A marker that has no place in the middle of a JPEG's data (a second
// start of image) ends its decoding there: as for data that ends early, the
// rows decoded so far are kept and the rest are mid-grey.
TEST(GdiplusJpeg, AMisplacedMarkerKeepsTheRowsDecodedSoFar) {
  const Bytes original = ReadFile(std::string(TEST_IMAGES) + "/baseline.jpg");
  size_t scan = 0;
  for (size_t i = 2; i + 1 < original.size(); ++i)
    if (original[i] == 0xFF && original[i + 1] == 0xDA) scan = i;
  ASSERT_NE(scan, 0u);
  Bytes damaged = original;
  const size_t middle = scan + (original.size() - scan) / 2;
  damaged.insert(damaged.begin() + ptrdiff_t(middle), {0xFF, 0xD8});
  Gdiplus::Status status;
  auto bitmap = Decode(damaged, &status);
  ASSERT_EQ(status, Gdiplus::Ok);
  auto reference = Decode(original, &status);
  const int w = int(bitmap->GetWidth()), h = int(bitmap->GetHeight());
  Gdiplus::Color c, r;
  ASSERT_EQ(bitmap->GetPixel(0, 0, &c), Gdiplus::Ok);
  ASSERT_EQ(reference->GetPixel(0, 0, &r), Gdiplus::Ok);
  EXPECT_EQ(c.GetValue(), r.GetValue());  // before the marker: decoded
  ASSERT_EQ(bitmap->GetPixel(w - 1, h - 1, &c), Gdiplus::Ok);
  EXPECT_EQ(c.GetValue(), 0xFF808080u);
  // Drawn straight into pixels, the same.
  Surface px(w, h, true);
  Gdiplus::Graphics g(px.dc);
  auto drawn = Decode(damaged, &status);
  ASSERT_EQ(g.DrawImage(drawn.get(), 0, 0), Gdiplus::Ok);
  EXPECT_EQ(px.At(w - 1, h - 1), 0xFF808080u);
  EXPECT_EQ(px.At(0, 0), r.GetValue());
}

}  // namespace
