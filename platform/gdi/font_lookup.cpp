// Font files for logical fonts, found with fontconfig.
//
// GDI's font mapper picks a font by face name first, then by character set
// and pitch. Debian's fontconfig knows none of the Windows Japanese face
// names ("ＭＳ ゴシック", "ＭＳ 明朝", "MS UI Gothic"...), so such a name is not
// found by name and the Japanese character set leads to `:lang=ja`, with the
// generic family after the name (mincho faces are serif, the rest sans).
// When no installed font covers Japanese, the best font fontconfig offers is
// used and the debugger output says so once.
#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>
#include <tuple>

#include "gdi/font_face.h"
#include "win32/internal.h"
#include <vector>

#include "winport/errors.h"
#include "winport/utf.h"

namespace winport::gdi {
namespace {

std::string FaceNameUtf8(const LOGFONTW& lf) {
  const WCHAR* name = lf.lfFaceName;
  int n = 0;
  while (n < LF_FACESIZE && name[n]) ++n;  // the field may lack its terminator
  if (n > 0 && name[0] == u'@') {          // vertical faces use the same file
    ++name;
    --n;
  }
  std::string utf8;
  Utf16ToUtf8(std::u16string_view(name, size_t(n)), utf8);
  return utf8;
}

bool Contains(const std::string& haystack, const char* needle) {
  return haystack.find(needle) != std::string::npos;
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// Runs a match; fills *out and gives the matched pattern's family names.
bool Match(FcPattern* pattern, FaceFile* out, std::vector<std::string>* families) {
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  if (!match) return false;
  FcChar8* file = nullptr;
  bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
  if (ok) {
    out->path = reinterpret_cast<const char*>(file);
    int index = 0, spacing = FC_PROPORTIONAL, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetInteger(match, FC_SPACING, 0, &spacing);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    out->index = index;
    out->fixedPitch = spacing >= FC_DUAL;
    // fontconfig answers a bold request on a face without a bold style with
    // the weight asked for and "embolden" set: the file is not bold, and the
    // bold is ours to synthesise.
    FcBool embolden = FcFalse;
    FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden);
    out->bold = weight >= FC_WEIGHT_DEMIBOLD && !embolden;
    out->italic = slant != FC_SLANT_ROMAN;
    FcLangSet* langs = nullptr;
    out->japanese = FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch &&
                    FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
    FcChar8* family = nullptr;
    for (int i = 0; families && FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch;
         ++i)
      families->push_back(reinterpret_cast<const char*>(family));
  }
  FcPatternDestroy(match);
  return ok;
}

void AddStyle(FcPattern* p, const LOGFONTW& lf) {
  FcPatternAddInteger(p, FC_WEIGHT, lf.lfWeight >= FW_SEMIBOLD ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(p, FC_SLANT, lf.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
}

bool ByName(const std::string& name, const LOGFONTW& lf, FaceFile* out) {
  if (name.empty()) return false;
  FcPattern* p = FcPatternCreate();
  FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  AddStyle(p, lf);
  std::vector<std::string> families;
  bool ok = Match(p, out, &families);
  FcPatternDestroy(p);
  if (!ok) return false;
  // fontconfig always answers; the answer counts only when it is the face asked for.
  for (const std::string& f : families)
    if (Lower(f) == Lower(name)) return true;
  return false;
}

const char* GenericFamily(const std::string& name, BYTE pitchAndFamily, bool japanese) {
  std::string lower = Lower(name);
  if (japanese) return Contains(name, "明朝") || Contains(lower, "mincho") ? "serif" : "sans-serif";
  if ((pitchAndFamily & 0xF0) == FF_ROMAN) return "serif";
  if ((pitchAndFamily & 0xF0) == FF_MODERN || (pitchAndFamily & 3) == FIXED_PITCH)
    return "monospace";
  return "sans-serif";
}

bool ByCharsetAndPitch(const std::string& name, const LOGFONTW& lf, FaceFile* out) {
  const bool japanese = lf.lfCharSet == SHIFTJIS_CHARSET;
  FcPattern* p = FcPatternCreate();
  FcPatternAddString(p, FC_FAMILY,
                     reinterpret_cast<const FcChar8*>(GenericFamily(name, lf.lfPitchAndFamily, japanese)));
  if (japanese) FcPatternAddString(p, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  AddStyle(p, lf);
  bool ok = Match(p, out, nullptr);
  FcPatternDestroy(p);
  if (ok && japanese && !out->japanese) {
    static std::once_flag said;
    std::call_once(said, [&] {
      TellPlayer("winport: no installed font covers Japanese; using " + out->path +
                 " (install fonts-ipafont-gothic and fonts-ipafont-mincho)\n");
    });
  }
  return ok;
}

}  // namespace

bool FindFaceFile(const LOGFONTW& lf, FaceFile* out) {
  static std::mutex mutex;
  static std::map<std::tuple<std::string, int, int, bool, bool>, FaceFile>* cache =
      new std::map<std::tuple<std::string, int, int, bool, bool>, FaceFile>;
  const std::string name = FaceNameUtf8(lf);
  auto key = std::make_tuple(name, int(lf.lfCharSet), int(lf.lfPitchAndFamily),
                             lf.lfWeight >= FW_SEMIBOLD, lf.lfItalic != 0);
  std::lock_guard lock(mutex);
  if (auto it = cache->find(key); it != cache->end()) {
    *out = it->second;
    return true;
  }
  if (!FcInit()) return false;
  FaceFile found;
  if (!ByName(name, lf, &found) && !ByCharsetAndPitch(name, lf, &found)) return false;
  (*cache)[key] = found;
  *out = found;
  return true;
}

}  // namespace winport::gdi
