// Logical fonts realised on FreeType: sizing (GDI's height rules), text
// metrics, glyph bitmaps in GDI's formats and ABC widths.
//
// Sizes follow GDI: a negative height is the em size in pixels, a positive
// one the cell height (ascent + descent, taken like GDI from the OS/2
// table's Windows ascent and descent), 0 a cell height of 16. Bold and
// italic that the face lacks are synthesised (outline emboldening, a 12°
// slant). lfWidth, escapement and orientation are not applied.
//
// Vertical ("@") faces: full-width characters are turned a quarter turn
// counter-clockwise inside their cell, so that text laid out downward (a
// quarter turn clockwise) shows them upright while half-width characters lie
// on their side, as GDI does. Full-width characters with a vertical
// alternate glyph (the single substitutions of the font's OpenType 'vert'
// feature: small kana, brackets, punctuation, the long vowel mark) use it
// (font_gsub.cpp); no other shaping is done.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <new>
#include <vector>

#include "gdi/font_face.h"
#include "gdi/font_gsub.h"
#include "winport/errors.h"

namespace winport::gdi {

namespace {

// FreeType is used under one lock: faces are shared by every font of a file.
std::mutex& FreeTypeMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

FT_Library Library() {
  static FT_Library library = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return library;
}

// Loaded faces by file and index; kept for the life of the process.
FT_Face LoadFace(const FaceFile& file) {
  static auto* faces = new std::map<std::pair<std::string, int>, FT_Face>;
  auto key = std::make_pair(file.path, file.index);
  if (auto it = faces->find(key); it != faces->end()) return it->second;
  FT_Face face = nullptr;
  if (!Library() || FT_New_Face(Library(), file.path.c_str(), file.index, &face) != 0) return nullptr;
  if (!FT_IS_SCALABLE(face)) {
    FT_Done_Face(face);
    return nullptr;
  }
  (*faces)[key] = face;
  return face;
}

using Alternates = std::unordered_map<uint32_t, uint32_t>;

// The vertical alternates of a loaded face, read once.
const Alternates* VerticalAlternates(FT_Face face) {
  static auto* tables = new std::map<FT_Face, Alternates>;
  if (auto it = tables->find(face); it != tables->end()) return &it->second;
  Alternates& alternates = (*tables)[face];
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(face, TTAG_GSUB, 0, nullptr, &length) == 0 && length > 0) {
    std::vector<uint8_t> table(length);
    if (FT_Load_Sfnt_Table(face, TTAG_GSUB, 0, table.data(), &length) == 0)
      alternates = ReadVerticalSubstitutions(table.data(), table.size());
  }
  return &alternates;
}

constexpr int kMaxPixels = 4096;  // largest em size and glyph side served

int RoundDiv(int64_t a, int64_t b) { return int((a * 2 + b) / (b * 2)); }

// East Asian wide and full-width characters: those an "@" face turns.
bool IsFullWidth(UINT ch) {
  return (ch >= 0x1100 && ch <= 0x115F) || (ch >= 0x2E80 && ch <= 0x303E) ||
         (ch >= 0x3041 && ch <= 0x33FF) || (ch >= 0x3400 && ch <= 0x4DBF) ||
         (ch >= 0x4E00 && ch <= 0x9FFF) || (ch >= 0xA000 && ch <= 0xA4CF) ||
         (ch >= 0xAC00 && ch <= 0xD7A3) || (ch >= 0xF900 && ch <= 0xFAFF) ||
         (ch >= 0xFE30 && ch <= 0xFE4F) || (ch >= 0xFF00 && ch <= 0xFF60) ||
         (ch >= 0xFFE0 && ch <= 0xFFE6) || (ch >= 0x20000 && ch <= 0x3FFFD);
}

}  // namespace

struct FontFace {
  FT_Face face = nullptr;
  FT_Size size = nullptr;
  int ascent = 0, descent = 0;
  FT_Pos emboldenStrength = 0;  // 26.6; 0 when the face is bold or bold was not asked
  bool slant = false;
  bool vertical = false;
  const std::unordered_map<uint32_t, uint32_t>* alternates = nullptr;  // vertical faces
  TEXTMETRICW tm{};

  // The glyph of the last query, so that the size query and the fetch that
  // follows it render once.
  struct Last {
    bool valid = false;
    UINT code = 0, format = 0;
    MAT2 matrix{};
    GLYPHMETRICS gm{};
    std::vector<uint8_t> bits;
  } last;

  ~FontFace() {
    std::lock_guard lock(FreeTypeMutex());
    if (size) FT_Done_Size(size);
  }
};

namespace {

// A glyph loaded, styled and transformed; its outline lives in the face's
// glyph slot until the next load.
struct Loaded {
  FT_Outline* outline = nullptr;
  FT_Vector advance{};  // 26.6
};

bool LoadOutline(FontFace& f, UINT code, bool glyphIndex, bool mono, const FT_Matrix* matrix,
                 Loaded* out) {
  FT_Activate_Size(f.size);
  const bool turned = f.vertical && !glyphIndex && IsFullWidth(code);
  FT_UInt index = glyphIndex ? code : FT_Get_Char_Index(f.face, code);
  if (turned && f.alternates) {
    auto it = f.alternates->find(index);
    if (it != f.alternates->end() && it->second < FT_UInt(f.face->num_glyphs)) index = it->second;
  }
  if (glyphIndex && index >= FT_UInt(f.face->num_glyphs)) return false;
  FT_Int32 flags = FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
  if (FT_Load_Glyph(f.face, index, flags) != 0) return false;
  FT_GlyphSlot slot = f.face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  FT_Outline* outline = &slot->outline;
  FT_Vector advance{slot->advance.x, 0};
  if (f.emboldenStrength) {
    FT_Outline_EmboldenXY(outline, f.emboldenStrength, f.emboldenStrength);
    advance.x += f.emboldenStrength;
  }
  if (f.slant) {
    FT_Matrix shear{0x10000, 0x3679, 0, 0x10000};  // tan 12°
    FT_Outline_Transform(outline, &shear);
  }
  if (turned) {
    // A quarter turn counter-clockwise, the cell's top to its left edge.
    FT_Matrix turn{0, -0x10000, 0x10000, 0};
    FT_Outline_Transform(outline, &turn);
    FT_Outline_Translate(outline, FT_Pos(f.ascent) * 64, -FT_Pos(f.descent) * 64);
  }
  if (matrix) {
    FT_Outline_Transform(outline, matrix);
    FT_Vector_Transform(&advance, matrix);
  }
  out->outline = outline;
  out->advance = advance;
  return true;
}

constexpr FT_Pos Floor64(FT_Pos v) { return v & ~FT_Pos(63); }
constexpr FT_Pos Ceil64(FT_Pos v) { return (v + 63) & ~FT_Pos(63); }

// Renders the loaded outline in GDI's format into `bits` (rows top-down,
// each a multiple of 4 bytes) and fills `gm`. False when too large or the
// renderer fails.
bool RenderGlyph(const Loaded& g, UINT format, GLYPHMETRICS* gm, std::vector<uint8_t>* bits) {
  FT_BBox box;
  FT_Outline_Get_CBox(g.outline, &box);
  const FT_Pos x0 = Floor64(box.xMin), y0 = Floor64(box.yMin);
  const FT_Pos x1 = Ceil64(box.xMax), y1 = Ceil64(box.yMax);
  const int64_t width = (x1 - x0) >> 6, height = (y1 - y0) >> 6;
  gm->gmCellIncX = SHORT((g.advance.x + 32) >> 6);
  gm->gmCellIncY = SHORT(-((g.advance.y + 32) >> 6));
  bits->clear();
  if (g.outline->n_points == 0 || width <= 0 || height <= 0) {
    // A blank glyph (a space): GDI reports a 1×1 black box and no bits.
    gm->gmBlackBoxX = gm->gmBlackBoxY = 1;
    gm->gmptGlyphOrigin = POINT{0, 0};
    return true;
  }
  if (width > kMaxPixels * 2 || height > kMaxPixels * 2) return false;
  gm->gmBlackBoxX = UINT(width);
  gm->gmBlackBoxY = UINT(height);
  gm->gmptGlyphOrigin = POINT{LONG(x0 >> 6), LONG(y1 >> 6)};
  if (format == GGO_METRICS) return true;

  const bool mono = format == GGO_BITMAP;
  const int64_t pitch = mono ? (width + 31) / 32 * 4 : (width + 3) / 4 * 4;
  std::vector<uint8_t> gray;
  FT_Bitmap bm;
  FT_Bitmap_Init(&bm);
  bm.width = unsigned(width);
  bm.rows = unsigned(height);
  try {
    bits->assign(size_t(pitch * height), 0);
    if (!mono) gray.assign(size_t(width * height), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  bm.pitch = mono ? int(pitch) : int(width);
  bm.buffer = mono ? bits->data() : gray.data();
  bm.pixel_mode = mono ? FT_PIXEL_MODE_MONO : FT_PIXEL_MODE_GRAY;
  bm.num_grays = mono ? 2 : 256;
  FT_Outline_Translate(g.outline, -x0, -y0);
  if (FT_Outline_Get_Bitmap(Library(), g.outline, &bm) != 0) return false;
  if (!mono) {
    // 256 coverage levels to GDI's 65 (0..64).
    for (int64_t y = 0; y < height; ++y) {
      const uint8_t* src = gray.data() + y * width;
      uint8_t* dst = bits->data() + y * pitch;
      for (int64_t x = 0; x < width; ++x) dst[x] = uint8_t((src[x] * 64 + 127) / 255);
    }
  }
  return true;
}

}  // namespace

std::shared_ptr<FontFace> RealizeFont(const LOGFONTW& lf) {
  FaceFile file;
  if (!FindFaceFile(lf, &file)) return nullptr;
  std::lock_guard lock(FreeTypeMutex());
  FT_Face face = LoadFace(file);
  if (!face) return nullptr;
  auto f = std::make_shared<FontFace>();
  if (FT_New_Size(face, &f->size) != 0) return nullptr;
  f->face = face;
  FT_Activate_Size(f->size);

  const int upem = std::max<int>(1, face->units_per_EM);
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  int winAscent = face->ascender, winDescent = -face->descender;
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    winAscent = os2->usWinAscent;
    winDescent = os2->usWinDescent;
  }
  const int cellUnits = std::max(1, winAscent + winDescent);
  int ppem;
  if (lf.lfHeight < 0) {
    ppem = int(std::min<int64_t>(kMaxPixels, -int64_t(lf.lfHeight)));
    f->ascent = RoundDiv(int64_t(winAscent) * ppem, upem);
    f->descent = RoundDiv(int64_t(winDescent) * ppem, upem);
  } else {
    const int cell = lf.lfHeight == 0 ? 16 : std::min<int>(kMaxPixels, lf.lfHeight);
    ppem = std::max(1, RoundDiv(int64_t(cell) * upem, cellUnits));
    f->ascent = RoundDiv(int64_t(cell) * winAscent, cellUnits);
    f->descent = cell - f->ascent;
  }
  if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(ppem)) != 0) return nullptr;
  if (lf.lfWeight >= FW_SEMIBOLD && !file.bold)
    f->emboldenStrength = std::max<FT_Pos>(32, FT_Pos(ppem) * 64 / 24);
  f->slant = lf.lfItalic && !file.italic;
  f->vertical = lf.lfFaceName[0] == u'@';
  if (f->vertical) f->alternates = VerticalAlternates(face);

  TEXTMETRICW& tm = f->tm;
  tm.tmAscent = f->ascent;
  tm.tmDescent = f->descent;
  tm.tmHeight = f->ascent + f->descent;
  tm.tmInternalLeading = std::max(0, tm.tmHeight - ppem);
  if (os2 && os2->version != 0xFFFF) {
    int gap = face->height - (face->ascender - face->descender);
    int extra = gap - (cellUnits - (face->ascender - face->descender));
    tm.tmExternalLeading = std::max(0, RoundDiv(int64_t(std::max(0, extra)) * ppem, upem));
  }
  const int avg = os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth
                                                                          : upem / 2;
  tm.tmAveCharWidth = RoundDiv(int64_t(avg) * ppem, upem);
  tm.tmMaxCharWidth = RoundDiv(int64_t(face->max_advance_width) * ppem, upem);
  tm.tmWeight = lf.lfWeight > 0 ? lf.lfWeight : (file.bold ? FW_BOLD : FW_NORMAL);
  tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
  FT_UInt gi = 0;
  FT_ULong first = FT_Get_First_Char(face, &gi), last = first;
  for (FT_ULong c = first; gi != 0 && c <= 0xFFFF; c = FT_Get_Next_Char(face, c, &gi)) last = c;
  tm.tmFirstChar = WCHAR(std::min<FT_ULong>(first, 0xFFFF));
  tm.tmLastChar = WCHAR(last);
  tm.tmBreakChar = u' ';
  tm.tmDefaultChar = tm.tmFirstChar > 0x1F ? WCHAR(0x1F) : tm.tmFirstChar;
  tm.tmItalic = lf.lfItalic ? 0xFF : 0;
  tm.tmUnderlined = lf.lfUnderline ? 0xFF : 0;
  tm.tmStruckOut = lf.lfStrikeOut ? 0xFF : 0;
  tm.tmPitchAndFamily = BYTE((lf.lfPitchAndFamily & 0xF0) | TMPF_VECTOR | TMPF_TRUETYPE |
                             (file.fixedPitch ? 0 : TMPF_FIXED_PITCH));
  tm.tmCharSet = lf.lfCharSet == SHIFTJIS_CHARSET && !file.japanese ? BYTE(ANSI_CHARSET)
                 : lf.lfCharSet == DEFAULT_CHARSET ? BYTE(ANSI_CHARSET)
                                                   : lf.lfCharSet;
  return f;
}

void FaceTextMetrics(FontFace& face, TEXTMETRICW* tm) { *tm = face.tm; }

DWORD FaceGlyphOutline(FontFace& f, UINT code, UINT format, GLYPHMETRICS* gm, DWORD size,
                       void* buffer, const MAT2& matrix, DWORD* error) {
  const UINT kind = format & ~UINT(GGO_GLYPH_INDEX);
  if (kind != GGO_METRICS && kind != GGO_BITMAP && kind != GGO_GRAY8_BITMAP) {
    *error = ERROR_INVALID_PARAMETER;
    return GDI_ERROR;
  }
  std::lock_guard lock(FreeTypeMutex());
  FontFace::Last& last = f.last;
  const bool cached = last.valid && last.code == code && last.format == format &&
                      std::memcmp(&last.matrix, &matrix, sizeof matrix) == 0;
  if (!cached) {
    last.valid = false;
    FT_Matrix m{FT_Fixed(int32_t(uint32_t(uint16_t(matrix.eM11.value)) << 16 | matrix.eM11.fract)),
                FT_Fixed(int32_t(uint32_t(uint16_t(matrix.eM21.value)) << 16 | matrix.eM21.fract)),
                FT_Fixed(int32_t(uint32_t(uint16_t(matrix.eM12.value)) << 16 | matrix.eM12.fract)),
                FT_Fixed(int32_t(uint32_t(uint16_t(matrix.eM22.value)) << 16 | matrix.eM22.fract))};
    Loaded g;
    if (!LoadOutline(f, code, format & GGO_GLYPH_INDEX, kind == GGO_BITMAP, &m, &g) ||
        !RenderGlyph(g, kind, &last.gm, &last.bits)) {
      *error = ERROR_INVALID_PARAMETER;
      return GDI_ERROR;
    }
    last.valid = true;
    last.code = code;
    last.format = format;
    last.matrix = matrix;
  }
  *gm = last.gm;
  if (kind == GGO_METRICS) return 1;
  const DWORD needed = DWORD(last.bits.size());
  if (!buffer || size == 0 || needed == 0) return needed;
  if (size < needed) {
    *error = ERROR_INSUFFICIENT_BUFFER;
    return GDI_ERROR;
  }
  std::memcpy(buffer, last.bits.data(), needed);
  return needed;
}

bool FaceAbcWidths(FontFace& f, UINT ch, ABC* abc) {
  std::lock_guard lock(FreeTypeMutex());
  Loaded g;
  if (!LoadOutline(f, ch, false, false, nullptr, &g)) return false;
  FT_BBox box;
  FT_Outline_Get_CBox(g.outline, &box);
  const int advance = int((g.advance.x + 32) >> 6);
  if (g.outline->n_points == 0 || box.xMax <= box.xMin) {
    *abc = ABC{0, 0, advance};
    return true;
  }
  const int left = int(Floor64(box.xMin) >> 6), right = int(Ceil64(box.xMax) >> 6);
  abc->abcA = left;
  abc->abcB = UINT(right - left);
  abc->abcC = advance - right;
  return true;
}

}  // namespace winport::gdi
