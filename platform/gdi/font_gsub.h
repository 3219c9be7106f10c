#pragma once
// Vertical alternate glyphs of an OpenType font: the single substitutions of
// its 'vert' feature (or 'vrt2' when it has no 'vert'), read from the GSUB
// table. FreeType shapes nothing itself, so this small reader serves "@"
// faces: small kana, brackets, punctuation and the long vowel mark take
// their vertical forms.
#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace winport::gdi {

// Glyph index → vertical alternate, from a GSUB table of `size` bytes.
// Lookups other than single substitution (and extensions of it) are
// skipped; a malformed table gives the substitutions read before the fault
// (never a read outside the table).
std::unordered_map<uint32_t, uint32_t> ReadVerticalSubstitutions(const uint8_t* gsub, size_t size);

}  // namespace winport::gdi
