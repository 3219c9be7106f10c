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

namespace {

// Sorting by folded keys: every name is folded once into one block, and the
// entries are ordered eight units at a time (packed into a 128-bit number
// whose order is the units' order), refining only runs whose eight units
// agree. Units every name shares at its start are skipped.
constexpr size_t KeyUnits = 8;

struct NameKeys {
  std::vector<char16_t> units;  // every folded name, one after the other
  const uint32_t* start;        // name i is units[start[i], start[i + 1])

  size_t Length(uint32_t i) const { return start[i + 1] - start[i]; }
};

struct Keyed {
  uint64_t high, low;  // units depth..depth+7; a unit past the name's end counts as 0
  uint32_t index;

  bool operator==(const Keyed& o) const { return high == o.high && low == o.low; }
  uint8_t Byte(int b) const { return static_cast<uint8_t>((b < 8 ? low : high) >> (8 * (b & 7))); }
};

// Four units in memory order, the first in the top 16 bits.
inline uint64_t UnitsHighFirst(const char16_t* units) {
  uint64_t x;
  std::memcpy(&x, units, sizeof x);
  x = __builtin_bswap64(x);  // the units reversed, each unit's bytes swapped
  return (x & 0x00FF00FF00FF00FFull) << 8 | (x >> 8 & 0x00FF00FF00FF00FFull);
}

void MakeKey(const NameKeys& names, Keyed& k, size_t depth) {
  const size_t length = names.Length(k.index);
  const char16_t* name = names.units.data() + names.start[k.index];
  if (depth + KeyUnits <= length) {
    k.high = UnitsHighFirst(name + depth);
    k.low = UnitsHighFirst(name + depth + 4);
    return;
  }
  uint64_t part[2] = {0, 0};
  for (size_t u = 0; u < KeyUnits; ++u) {
    uint64_t unit = depth + u < length ? name[depth + u] : 0u;
    part[u / 4] = part[u / 4] << 16 | unit;
  }
  k.high = part[0];
  k.low = part[1];
}

// The bits of a word that a mask selects, packed together low to high in
// their order: one shift and mask per stretch of adjacent selected bits.
struct BitGather {
  struct Stretch {
    uint8_t from, to;
    uint64_t mask;
  };
  Stretch stretch[32];
  int count = 0;
  int bits = 0;

  explicit BitGather(uint64_t select) {
    while (select != 0) {
      const int from = __builtin_ctzll(select);
      const uint64_t rest = ~(select >> from);
      const int length = rest == 0 ? 64 - from : __builtin_ctzll(rest);
      const uint64_t mask = length == 64 ? ~0ull : (1ull << length) - 1;
      stretch[count++] = {static_cast<uint8_t>(from), static_cast<uint8_t>(bits), mask};
      bits += length;
      select &= ~(mask << from);
    }
  }
  uint64_t operator()(uint64_t x) const {
    uint64_t out = 0;
    for (int i = 0; i < count; ++i) out |= ((x >> stretch[i].from) & stretch[i].mask) << stretch[i].to;
    return out;
  }
};

// Stable sort of n keys whose varying bits number at most 32: each key's
// varying bits are packed above its place in the run into one 64-bit
// number, which is sorted eleven bits at a time from the lowest.
void RadixSortPacked(Keyed* begin, size_t n, uint64_t differHigh, uint64_t differLow, std::vector<Keyed>& scratch) {
  const BitGather high(differHigh), low(differLow);
  const int bits = high.bits + low.bits;
  std::vector<uint64_t> packed(n), other(n);
  for (size_t i = 0; i < n; ++i) {
    const uint64_t key = high(begin[i].high) << low.bits | low(begin[i].low);
    packed[i] = key << 32 | i;
  }
  constexpr int DigitBits = 11;
  constexpr size_t Buckets = size_t{1} << DigitBits;
  std::vector<uint32_t> count(Buckets);
  for (int shift = 32; shift < 32 + bits; shift += DigitBits) {
    std::fill(count.begin(), count.end(), 0u);
    for (size_t i = 0; i < n; ++i) ++count[(packed[i] >> shift) & (Buckets - 1)];
    uint32_t sum = 0;
    for (uint32_t& c : count) {
      const uint32_t here = c;
      c = sum;
      sum += here;
    }
    for (size_t i = 0; i < n; ++i) other[count[(packed[i] >> shift) & (Buckets - 1)]++] = packed[i];
    packed.swap(other);
  }
  scratch.resize(n);
  for (size_t i = 0; i < n; ++i) scratch[i] = begin[packed[i] & 0xFFFFFFFFu];
  std::copy(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(n), begin);
}

// Stable sort of [begin, end) by key, eight bits at a time from the lowest;
// bytes that are the same in every key are skipped.
void RadixSortByKey(Keyed* begin, Keyed* end, std::vector<Keyed>& scratch) {
  const size_t n = static_cast<size_t>(end - begin);
  // A byte is the same in every key exactly when OR and AND of the keys
  // agree on it.
  uint64_t orHigh = 0, orLow = 0, andHigh = ~0ull, andLow = ~0ull;
  for (Keyed* k = begin; k != end; ++k) {
    orHigh |= k->high;
    orLow |= k->low;
    andHigh &= k->high;
    andLow &= k->low;
  }
  // Names usually differ in a few bits of a few units (digits, letters):
  // those bits alone decide the order, and a handful of passes over 64-bit
  // numbers sort them.
  if (__builtin_popcountll(orHigh ^ andHigh) + __builtin_popcountll(orLow ^ andLow) <= 32 && n <= 0xFFFFFFFFu) {
    RadixSortPacked(begin, n, orHigh ^ andHigh, orLow ^ andLow, scratch);
    return;
  }
  int varying[16];
  int passes = 0;
  for (int b = 0; b < 16; ++b) {
    const uint64_t differ = b < 8 ? orLow ^ andLow : orHigh ^ andHigh;
    if ((differ >> (8 * (b & 7))) & 0xFF) varying[passes++] = b;
  }
  std::vector<uint32_t> counts(static_cast<size_t>(passes) * 256, 0);
  for (Keyed* k = begin; k != end; ++k)
    for (int p = 0; p < passes; ++p) ++counts[p * 256 + k->Byte(varying[p])];
  scratch.resize(n);
  Keyed* from = begin;
  Keyed* to = scratch.data();
  for (int p = 0; p < passes; ++p) {
    const int b = varying[p];
    uint32_t* count = &counts[p * 256];
    uint32_t sum = 0;
    for (int v = 0; v < 256; ++v) {
      uint32_t c = count[v];
      count[v] = sum;
      sum += c;
    }
    for (size_t i = 0; i < n; ++i) to[count[from[i].Byte(b)]++] = from[i];
    std::swap(from, to);
  }
  if (from != begin) std::copy(from, from + n, begin);
}

// Orders [begin, end) by name from unit depth on, all names agreeing on the
// units before it; equal names keep their index order.
void SortRun(const NameKeys& names, Keyed* begin, Keyed* end, size_t depth, std::vector<Keyed>& scratch) {
  if (end - begin < 2) return;
  bool allEqual = true;
  for (Keyed* k = begin; k != end; ++k) {
    MakeKey(names, *k, depth);
    allEqual = allEqual && *k == *begin;
  }
  // A run comes in index order, which both sorts keep for equal keys.
  if (!allEqual && end - begin >= 256) {
    RadixSortByKey(begin, end, scratch);
  } else if (!allEqual) {
    std::sort(begin, end, [](const Keyed& a, const Keyed& b) {
      if (a.high != b.high) return a.high < b.high;
      if (a.low != b.low) return a.low < b.low;
      return a.index < b.index;
    });
  }
  for (Keyed* run = begin; run != end;) {
    Keyed* runEnd = run + 1;
    while (runEnd != end && *runEnd == *run) ++runEnd;
    if (runEnd - run > 1) {
      // Names that end within these units are prefixes of the others (the
      // missing units read as 0): they come first, shorter first.
      Keyed* longer = std::stable_partition(
          run, runEnd, [&](const Keyed& k) { return names.Length(k.index) <= depth + KeyUnits; });
      std::sort(run, longer, [&](const Keyed& a, const Keyed& b) {
        size_t la = names.Length(a.index), lb = names.Length(b.index);
        return la != lb ? la < lb : a.index < b.index;
      });
      SortRun(names, longer, runEnd, depth + KeyUnits, scratch);
    }
    run = runEnd;
  }
}

}  // namespace

std::vector<uint32_t> NameOrder(std::u16string_view units, const std::vector<uint32_t>& start) {
  const size_t count = start.empty() ? 0 : start.size() - 1;
  std::vector<uint32_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = static_cast<uint32_t>(i);
  auto name = [&](size_t i) { return units.substr(start[i], start[i + 1] - start[i]); };
  bool sorted = true;
  for (size_t i = 1; i < count && sorted; ++i) sorted = CompareNamesIgnoringCase(name(i - 1), name(i)) <= 0;
  if (sorted) return order;  // archives are usually written in this order already

  NameKeys names;
  names.start = start.data();
  names.units.resize(start[count]);
  {
    size_t u = start[0];
    for (; u + 4 <= start[count]; u += 4) {
      uint64_t x;
      std::memcpy(&x, units.data() + u, sizeof x);
      x = Fold4(x);
      std::memcpy(names.units.data() + u, &x, sizeof x);
    }
    for (; u < start[count]; ++u) names.units[u] = Fold(units[u]);
  }

  // The units every name starts with decide nothing.
  size_t shared = names.Length(0);
  const char16_t* first = names.units.data() + start[0];
  for (size_t i = 1; i < count && shared > 0; ++i) {
    const char16_t* other = names.units.data() + start[i];
    size_t k = 0;
    const size_t limit = std::min(shared, names.Length(static_cast<uint32_t>(i)));
    while (k < limit && other[k] == first[k]) ++k;
    shared = k;
  }

  std::vector<Keyed> keyed(count);
  for (size_t i = 0; i < count; ++i) keyed[i].index = static_cast<uint32_t>(i);
  std::vector<Keyed> scratch;
  SortRun(names, keyed.data(), keyed.data() + count, shared, scratch);
  for (size_t i = 0; i < count; ++i) order[i] = keyed[i].index;
  return order;
}

void SortEntriesByName(std::vector<ArchiveEntry>& entries) {
  const size_t count = entries.size();
  bool sorted = true;
  for (size_t i = 1; i < count && sorted; ++i) sorted = CompareNamesIgnoringCase(entries[i - 1].name, entries[i].name) <= 0;
  if (sorted) return;  // archives are usually written in this order already
  size_t total = 0;
  for (const ArchiveEntry& e : entries) total += e.name.size();
  std::u16string units;
  units.reserve(total);
  std::vector<uint32_t> start(count + 1);
  for (size_t i = 0; i < count; ++i) {
    start[i] = static_cast<uint32_t>(units.size());
    units += entries[i].name;
  }
  start[count] = static_cast<uint32_t>(units.size());
  ApplyOrder(entries, NameOrder(units, start));
}

void ApplyOrder(std::vector<ArchiveEntry>& entries, std::vector<uint32_t> order) {
  // Gathered into a new vector: its writes go front to back and no step
  // waits for the one before (following the permutation's cycles in place
  // makes every step a dependent jump through memory).
  std::vector<ArchiveEntry> ordered(entries.size());
  for (size_t j = 0; j < ordered.size(); ++j) ordered[j] = std::move(entries[order[j]]);
  entries = std::move(ordered);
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
    node->outsideFile = it->outsideFile;
    it->node = std::move(node);
  }
  return it->node.get();
}

}  // namespace vek
