// The reader of vertical alternates in GSUB tables: a table made here, and
// every truncation and corruption of it.
#include <gtest/gtest.h>

#include <vector>

#include "gdi/font_gsub.h"

namespace {

using winport::gdi::ReadVerticalSubstitutions;
using Map = std::unordered_map<uint32_t, uint32_t>;

// A GSUB table with a 'liga' feature (lookup 0: 10 → 110, which must not be
// used) and a 'vert' feature of two lookups: a list substitution
// (10 → 11, 20 → 21) and an extension of a delta substitution over the
// range 30..32 (+5).
std::vector<uint8_t> Table() {
  std::vector<uint8_t> t(126, 0);
  auto put = [&](size_t at, uint32_t v) {
    t[at] = uint8_t(v >> 8);
    t[at + 1] = uint8_t(v);
  };
  auto tag = [&](size_t at, const char* s) {
    for (int i = 0; i < 4; ++i) t[at + i] = uint8_t(s[i]);
  };
  put(0, 1), put(2, 0), put(4, 10), put(6, 12), put(8, 40);  // header
  put(10, 0);                                                  // no scripts
  put(12, 2), tag(14, "liga"), put(18, 14), tag(20, "vert"), put(24, 20);
  put(26, 0), put(28, 1), put(30, 0);                          // liga: lookup 0
  put(32, 0), put(34, 2), put(36, 1), put(38, 2);              // vert: lookups 1, 2
  put(40, 3), put(42, 8), put(44, 28), put(46, 54);            // lookup list
  put(48, 1), put(50, 0), put(52, 1), put(54, 8);              // lookup 0
  put(56, 1), put(58, 6), put(60, 100);                        //   delta +100
  put(62, 1), put(64, 1), put(66, 10);                         //   coverage {10}
  put(68, 1), put(70, 0), put(72, 1), put(74, 8);              // lookup 1
  put(76, 2), put(78, 10), put(80, 2), put(82, 11), put(84, 21);
  put(86, 1), put(88, 2), put(90, 10), put(92, 20);            //   coverage {10, 20}
  put(94, 7), put(96, 0), put(98, 1), put(100, 8);             // lookup 2: extension
  put(102, 1), put(104, 1), put(106, 0), put(108, 8);          //   of type 1 at +8
  put(110, 1), put(112, 6), put(114, 5);                       //   delta +5
  put(116, 2), put(118, 1), put(120, 30), put(122, 32), put(124, 0);  // range 30..32
  return t;
}

TEST(GsubVertical, ReadsSingleAndExtendedSubstitutionsOfVertOnly) {
  const std::vector<uint8_t> t = Table();
  const Map want{{10, 11}, {20, 21}, {30, 35}, {31, 36}, {32, 37}};
  EXPECT_EQ(ReadVerticalSubstitutions(t.data(), t.size()), want);
  EXPECT_TRUE(ReadVerticalSubstitutions(nullptr, 0).empty());
}

TEST(GsubVertical, TruncatedOrCorruptTablesStayInside) {
  const std::vector<uint8_t> full = Table();
  const Map all = ReadVerticalSubstitutions(full.data(), full.size());
  for (size_t size = 0; size < full.size(); ++size) {
    // An exact-size copy: a read past its end is caught by the sanitizers.
    std::vector<uint8_t> cut(full.begin(), full.begin() + ptrdiff_t(size));
    for (const auto& [from, to] : ReadVerticalSubstitutions(cut.data(), cut.size()))
      EXPECT_EQ(all.at(from), to) << "size " << size;
  }
  for (size_t at = 0; at < full.size(); ++at) {
    for (uint8_t value : {uint8_t(0x00), uint8_t(0x7F), uint8_t(0xFF)}) {
      std::vector<uint8_t> bad = full;
      bad[at] = value;
      EXPECT_LE(ReadVerticalSubstitutions(bad.data(), bad.size()).size(), 0x20000u);
    }
  }
}

}  // namespace
