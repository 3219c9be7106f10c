// Reading the 'vert' single substitutions of a GSUB table. Every offset and
// count is checked against the table before it is used.
#include "gdi/font_gsub.h"

#include <vector>

namespace winport::gdi {
namespace {

// Big-endian reads that fail (and stay failed) outside the table.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint16_t U16(size_t at) {
    if (!data_ || at > size_ || size_ - at < 2) return Fail();
    return uint16_t(data_[at] << 8 | data_[at + 1]);
  }
  uint32_t U32(size_t at) { return uint32_t(U16(at)) << 16 | U16(at + 2); }
  bool Tag(size_t at, const char* tag) {
    return U16(at) == uint16_t(tag[0] << 8 | tag[1]) && U16(at + 2) == uint16_t(tag[2] << 8 | tag[3]);
  }
  bool ok() const { return ok_; }

 private:
  uint16_t Fail() {
    ok_ = false;
    return 0;
  }
  const uint8_t* data_;
  size_t size_;
  bool ok_ = true;
};

constexpr uint16_t kSingleSubstitution = 1;
constexpr uint16_t kExtension = 7;

// The glyphs a coverage table lists, in coverage order.
std::vector<uint32_t> Coverage(Reader& r, size_t at) {
  std::vector<uint32_t> glyphs;
  const uint16_t format = r.U16(at);
  if (format == 1) {
    const uint16_t count = r.U16(at + 2);
    for (uint16_t i = 0; i < count && r.ok(); ++i) glyphs.push_back(r.U16(at + 4 + 2 * size_t(i)));
  } else if (format == 2) {
    const uint16_t ranges = r.U16(at + 2);
    for (uint16_t i = 0; i < ranges && r.ok(); ++i) {
      const size_t record = at + 4 + 6 * size_t(i);
      const uint16_t first = r.U16(record), last = r.U16(record + 2), index = r.U16(record + 4);
      if (!r.ok() || last < first || index != glyphs.size()) break;  // ranges must follow each other
      for (uint32_t g = first; g <= last; ++g) glyphs.push_back(g);
    }
  }
  return r.ok() ? glyphs : std::vector<uint32_t>{};
}

void SingleSubstitution(Reader& r, size_t at, std::unordered_map<uint32_t, uint32_t>* out) {
  const uint16_t format = r.U16(at);
  const std::vector<uint32_t> covered = Coverage(r, at + r.U16(at + 2));
  if (!r.ok()) return;
  if (format == 1) {
    const uint16_t delta = r.U16(at + 4);
    for (uint32_t g : covered) out->emplace(g, uint16_t(g + delta));
  } else if (format == 2) {
    const uint16_t count = r.U16(at + 4);
    for (size_t i = 0; i < covered.size() && i < count; ++i) {
      const uint16_t to = r.U16(at + 6 + 2 * i);
      if (!r.ok()) return;
      out->emplace(covered[i], to);
    }
  }
}

}  // namespace

std::unordered_map<uint32_t, uint32_t> ReadVerticalSubstitutions(const uint8_t* gsub, size_t size) {
  std::unordered_map<uint32_t, uint32_t> out;
  Reader r(gsub, size);
  if (r.U16(0) != 1) return out;  // major version 1
  const size_t features = r.U16(6), lookups = r.U16(8);
  const uint16_t featureCount = r.U16(features);
  // 'vert' features, or 'vrt2' ones when there is no 'vert'.
  std::vector<size_t> chosen;
  for (const char* tag : {"vert", "vrt2"}) {
    for (uint16_t i = 0; i < featureCount && r.ok(); ++i)
      if (r.Tag(features + 2 + 6 * size_t(i), tag))
        chosen.push_back(features + r.U16(features + 2 + 6 * size_t(i) + 4));
    if (!chosen.empty()) break;
  }
  const uint16_t lookupCount = r.U16(lookups);
  for (size_t feature : chosen) {
    const uint16_t indices = r.U16(feature + 2);
    for (uint16_t i = 0; i < indices && r.ok(); ++i) {
      const uint16_t index = r.U16(feature + 4 + 2 * size_t(i));
      if (index >= lookupCount) continue;
      const size_t lookup = lookups + r.U16(lookups + 2 + 2 * size_t(index));
      const uint16_t type = r.U16(lookup);
      const uint16_t subtables = r.U16(lookup + 4);
      for (uint16_t s = 0; s < subtables && r.ok(); ++s) {
        const size_t subtable = lookup + r.U16(lookup + 6 + 2 * size_t(s));
        if (type == kSingleSubstitution) {
          SingleSubstitution(r, subtable, &out);
        } else if (type == kExtension && r.U16(subtable) == 1 &&
                   r.U16(subtable + 2) == kSingleSubstitution) {
          SingleSubstitution(r, subtable + r.U32(subtable + 4), &out);
        }
      }
    }
  }
  return out;
}

}  // namespace winport::gdi
