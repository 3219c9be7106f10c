#pragma once
// Fonts on FreeType: finding the file that serves a logical font
// (font_lookup.cpp, fontconfig) and the sized face that measures and renders
// its glyphs (font_face.cpp).
#include <cstdint>
#include <memory>
#include <string>

#include "winport/gdi.h"

namespace winport::gdi {

// The font file fontconfig picked for a logical font.
struct FaceFile {
  std::string path;
  int index = 0;            // face in a collection
  bool fixedPitch = false;  // monospaced or dual-width (CJK fixed pitch)
  bool japanese = false;    // covers Japanese
  bool bold = false;        // the face itself is bold / italic (otherwise
  bool italic = false;      // they are synthesised when asked for)
};

// Like GDI's font mapper: the face named by lfFaceName (without a leading
// "@") when it is installed; otherwise, for SHIFTJIS_CHARSET, an installed
// Japanese font (gothic or mincho after the name); otherwise the default
// font for the pitch and family. False only when fontconfig offers no font
// at all. Answers are cached per name, character set and pitch.
bool FindFaceFile(const LOGFONTW& lf, FaceFile* out);

// A logical font realised: a FreeType face at the asked size.
struct FontFace;

// Realises a logical font; null when no font file can be loaded.
std::shared_ptr<FontFace> RealizeFont(const LOGFONTW& lf);

void FaceTextMetrics(FontFace& face, TEXTMETRICW* tm);

// GetGlyphOutlineW on a realised face. `code` is a character (UTF-32) or,
// with GGO_GLYPH_INDEX, a glyph index. On failure returns GDI_ERROR and
// sets *error.
DWORD FaceGlyphOutline(FontFace& face, UINT code, UINT format, GLYPHMETRICS* gm, DWORD size,
                       void* buffer, const MAT2& matrix, DWORD* error);

// ABC widths of one character in pixels.
bool FaceAbcWidths(FontFace& face, UINT ch, ABC* abc);

}  // namespace winport::gdi
