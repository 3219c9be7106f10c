// GDI fonts: creating logical fonts, and measuring and fetching the glyphs of
// the font selected into a device context. Selecting and deleting fonts go
// through the object table (objects.cpp) like every other kind.
#include <new>

#include "gdi/font_face.h"
#include "gdi/objects.h"

namespace winport::gdi {
namespace {

// The realised face of the font selected into a context; the caller holds
// the table's lock. Null (last error set) when no font file can be had.
FontFace* SelectedFace(Dc* dc) {
  Font* font = dc->font ? dc->font : static_cast<Font*>(Handles().stock[SYSTEM_FONT]);
  if (!font->face) font->face = RealizeFont(font->logFont);
  if (!font->face) SetLastError(ERROR_FILE_NOT_FOUND);
  return font->face.get();
}

}  // namespace
}  // namespace winport::gdi

using namespace winport::gdi;

HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf) {
  if (!lplf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* f = new (std::nothrow) Font;
  if (!f) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  f->logFont = *lplf;
  // The face name is kept terminated whatever the caller's field held.
  f->logFont.lfFaceName[LF_FACESIZE - 1] = 0;
  std::lock_guard lock(Handles().mutex);
  Register(f);
  return AsHandle<HFONT>(f);
}

HFONT WINAPI CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight,
                         DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet,
                         DWORD iOutPrecision, DWORD iClipPrecision, DWORD iQuality,
                         DWORD iPitchAndFamily, LPCWSTR pszFaceName) {
  LOGFONTW lf{};
  lf.lfHeight = cHeight;
  lf.lfWidth = cWidth;
  lf.lfEscapement = cEscapement;
  lf.lfOrientation = cOrientation;
  lf.lfWeight = cWeight;
  lf.lfItalic = BYTE(bItalic != 0);
  lf.lfUnderline = BYTE(bUnderline != 0);
  lf.lfStrikeOut = BYTE(bStrikeOut != 0);
  lf.lfCharSet = BYTE(iCharSet);
  lf.lfOutPrecision = BYTE(iOutPrecision);
  lf.lfClipPrecision = BYTE(iClipPrecision);
  lf.lfQuality = BYTE(iQuality);
  lf.lfPitchAndFamily = BYTE(iPitchAndFamily);
  // A longer name is cut to the field, which always keeps its terminator.
  for (int i = 0; pszFaceName && pszFaceName[i] && i < LF_FACESIZE - 1; ++i)
    lf.lfFaceName[i] = pszFaceName[i];
  return CreateFontIndirectW(&lf);
}

BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm) {
  Checked<Dc> dc(hdc);
  if (!dc) return FALSE;
  if (!lptm) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FontFace* face = SelectedFace(dc.get());
  if (!face) return FALSE;
  FaceTextMetrics(*face, lptm);
  return TRUE;
}

DWORD WINAPI GetGlyphOutlineW(HDC hdc, UINT uChar, UINT fuFormat, LPGLYPHMETRICS lpgm,
                              DWORD cjBuffer, LPVOID pvBuffer, const MAT2* lpmat2) {
  Checked<Dc> dc(hdc);
  if (!dc) return GDI_ERROR;
  // The matrix and the metrics are required, as with GDI.
  if (!lpgm || !lpmat2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return GDI_ERROR;
  }
  FontFace* face = SelectedFace(dc.get());
  if (!face) return GDI_ERROR;
  DWORD error = 0;
  DWORD result = FaceGlyphOutline(*face, uChar, fuFormat, lpgm, cjBuffer, pvBuffer, *lpmat2, &error);
  if (result == GDI_ERROR) SetLastError(error);
  return result;
}

BOOL WINAPI GetCharABCWidthsW(HDC hdc, UINT wFirst, UINT wLast, LPABC lpABC) {
  Checked<Dc> dc(hdc);
  if (!dc) return FALSE;
  if (!lpABC || wLast < wFirst) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FontFace* face = SelectedFace(dc.get());
  if (!face) return FALSE;
  for (UINT ch = wFirst;; ++ch) {
    if (!FaceAbcWidths(*face, ch, &lpABC[ch - wFirst])) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (ch == wLast) break;
  }
  return TRUE;
}
