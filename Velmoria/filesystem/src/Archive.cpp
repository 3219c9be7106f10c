// Variable-length integers, the name order and lookups of the archive index.
#include "vek/Archive.h"

#include <algorithm>
#include <cstring>

namespace vek {

int DecodeVarint(const uint8_t* bytes, size_t size, uint32_t& value) {
  if (size == 0) return 0;
  uint32_t accumulator = 0;
  for (size_t i = 0; i < size; ++i) {
    accumulator = (accumulator << 7) | bytes[i];
    if (accumulator & 1u) {
      value = accumulator >> 1;
      // A number longer than INT_MAX bytes cannot be told apart from "-1";
      // such a table would not fit in memory anyway.
      return static_cast<int>(std::min<size_t>(i + 1, 0x7FFFFFFF));
    }
  }
  return -1;
}

int DecodeVarint(const std::vector<uint8_t>& bytes, uint32_t& value) {
  return DecodeVarint(bytes.data(), bytes.size(), value);
}

void DecodeVarintTable(const uint8_t* bytes, size_t size, std::vector<uint32_t>& values) {
  values.clear();
  // One pass: each number ends at the first byte whose accumulated bit 0 is
  // set, which is that byte's own bit 0.
  uint32_t accumulator = 0;
  for (size_t i = 0; i < size; ++i) {
    accumulator = (accumulator << 7) | bytes[i];
    if (accumulator & 1u) {
      values.push_back(accumulator >> 1);
      accumulator = 0;
    }
  }
}

void DecodeVarintTable(const std::vector<uint8_t>& bytes, std::vector<uint32_t>& values) {
  DecodeVarintTable(bytes.data(), bytes.size(), values);
}

static inline char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// Four code units at a time: 'A'-'Z' in each 16-bit lane get 0x20 added.
static inline uint64_t Fold4(uint64_t x) {
  const uint64_t high = 0x8000800080008000ull;
  uint64_t atLeastA = (x | high) - 0x0041004100410041ull;   // lane bit 15: low 15 bits >= 'A'
  uint64_t pastZ = (x | high) - 0x005B005B005B005Bull;      // lane bit 15: low 15 bits > 'Z'
  uint64_t upper = atLeastA & ~pastZ & ~x & high;           // and the lane itself below 0x8000
  return x | (upper >> 10);                                 // 0x8000 >> 10 == 0x20
}

int CompareNamesIgnoringCase(std::u16string_view a, std::u16string_view b) {
  size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x == y) continue;
    x = Fold4(x);
    y = Fold4(y);
    if (x == y) continue;
    unsigned lane = static_cast<unsigned>(__builtin_ctzll(x ^ y)) / 16;  // first differing unit
    char16_t fa = static_cast<char16_t>(x >> (16 * lane)), fb = static_cast<char16_t>(y >> (16 * lane));
    return fa < fb ? -1 : 1;
  }
  for (; i < n; ++i) {
    char16_t fa = Fold(a[i]), fb = Fold(b[i]);
    if (fa != fb) return fa < fb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

ArchiveNode* ArchiveNode::FindChild(std::u16string_view childName) {
  if (!children) return nullptr;
  auto it = std::lower_bound(children->begin(), children->end(), childName,
                             [](const ArchiveEntry& e, std::u16string_view n) {
                               return CompareNamesIgnoringCase(e.name, n) < 0;
                             });
  if (it == children->end() || CompareNamesIgnoringCase(it->name, childName) != 0) return nullptr;
  if (!it->node) {
    auto node = std::make_unique<ArchiveNode>();
    node->kind = File;
    node->name.assign(childName);
    node->offset = it->offset;
    node->seedid = 0;
    node->datasize = it->size;
    node->packsize = it->size;
    it->node = std::move(node);
  }
  return it->node.get();
}

}  // namespace vek
