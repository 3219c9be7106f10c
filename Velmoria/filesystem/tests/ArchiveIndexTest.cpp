// The ".vek" index reader: varints, both index layouts, name order, and
// malformed indexes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "TestSupport.h"
#include "VekWriter.h"
#include "vek/VEKFileSystem.h"
#include "zorva/MemoryStream.h"

using namespace zorva_test;

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"  // new and delete below pair malloc and free
#endif

// Allocation watch for this test program: the largest single request, and
// an optional size from which requests fail as if memory ran out.
static std::atomic<size_t> g_largestAllocation{0};
static std::atomic<size_t> g_failFrom{0};

static void* Allocate(size_t n) {
  size_t seen = g_largestAllocation.load(std::memory_order_relaxed);
  while (n > seen && !g_largestAllocation.compare_exchange_weak(seen, n)) {
  }
  size_t limit = g_failFrom.load(std::memory_order_relaxed);
  if (limit != 0 && n >= limit) throw std::bad_alloc();
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
// Every plain form is replaced, so that whatever any library of the program
// allocates is freed by the matching function.
void* operator new(size_t n) { return Allocate(n); }
void* operator new[](size_t n) { return Allocate(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t& tag) noexcept { return operator new(n, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using Bytes = std::vector<uint8_t>;

struct Found {
  std::string name;
  uint32_t offset;
  uint32_t size;
  bool operator==(const Found& o) const { return name == o.name && offset == o.offset && size == o.size; }
};
std::ostream& operator<<(std::ostream& os, const Found& f) {
  return os << "{" << f.name << "," << f.offset << "," << f.size << "}";
}

// Reads the index of an archive held in memory.
std::vector<Found> ReadIndexOf(const Bytes& bytes, uint16_t* version = nullptr) {
  Zorva::MemoryStorage storage;
  Zorva::MemoryStorage::Resize(&storage, static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(storage.data, bytes.data(), bytes.size());
  Zorva::MemoryStreamInstance stream;
  stream.storage = &storage;
  stream.mode = Zorva::OpenModeRead;
  vek::VEKFileSystem fs(u"t.vek");
  fs.ReadIndex(&stream);
  if (version) *version = fs.version();
  std::vector<Found> found;
  for (const vek::ArchiveEntry& e : fs.entries()) found.push_back({N(std::u16string(e.name)), e.offset, e.size});
  return found;
}

Bytes Header(uint16_t version) {
  Bytes b = {'V', 'E', 'K', '0', 0, 0, 0, 0, static_cast<uint8_t>(version), static_cast<uint8_t>(version >> 8),
             0, 0, 0, 0, 0, 0};
  return b;
}

void Varint(Bytes& b, uint32_t v) { vekpack::EncodeVarint(v, b); }
void U32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void U16Name(Bytes& b, const std::string& name, bool terminate = true) {
  for (char c : name) {
    b.push_back(static_cast<uint8_t>(c));
    b.push_back(0);
  }
  if (terminate) b.insert(b.end(), {0, 0});
}

// A varint archive from raw parts: entry-table values and name units.
Bytes VarintArchive(uint16_t version, const std::vector<uint32_t>& values, const std::vector<uint32_t>& units,
                    size_t dataBytes = 64) {
  Bytes table, names, out = Header(version);
  for (uint32_t v : values) Varint(table, v);
  for (uint32_t u : units) Varint(names, u);
  Varint(out, static_cast<uint32_t>(table.size()));
  out.insert(out.end(), table.begin(), table.end());
  Varint(out, static_cast<uint32_t>(names.size()));
  out.insert(out.end(), names.begin(), names.end());
  out.insert(out.end(), dataBytes, 0xAB);
  return out;
}

std::vector<uint32_t> Units(const std::string& s) { return std::vector<uint32_t>(s.begin(), s.end()); }

TEST(Varint, DecodeCases) {
  struct Case { Bytes bytes; int used; uint32_t value; };
  const Case cases[] = {
      {{0x02, 0x03}, 2, 0x81},
      {{0x03}, 1, 1},
      {{0x02}, -1, 0},
      {{}, 0, 0},
      {{0x01, 0xFF}, 1, 0},
      {{0xFF}, 1, 0x7F},
      {{0xFE, 0xFE, 0xFE, 0xFE, 0xFF}, 5, 0x7FFFFFFF},           // 31 bits kept
      {{0x02, 0x00, 0x00, 0x00, 0x00, 0x03}, 6, 0x1},            // early bits shifted out
      {{0x00, 0x00, 0x00, 0x00, 0x00}, -1, 0},
  };
  for (const Case& c : cases) {
    uint32_t value = 0xDEAD;
    EXPECT_EQ(vek::DecodeVarint(c.bytes, value), c.used);
    if (c.used > 0) {
      EXPECT_EQ(value, c.value);
    } else {
      EXPECT_EQ(value, 0xDEADu);  // left unset
    }
  }
  // The writer's encoding decodes back, at every length.
  for (uint32_t v : {0u, 1u, 0x7Fu, 0x80u, 0x3FFFu, 0x4000u, 0x1FFFFFu, 0x200000u, 0xFFFFFFFu, 0x7FFFFFFFu}) {
    Bytes b;
    vekpack::EncodeVarint(v, b);
    uint32_t back = 0;
    EXPECT_EQ(vek::DecodeVarint(b, back), static_cast<int>(b.size()));
    EXPECT_EQ(back, v);
  }
}

TEST(Varint, TableDropsAnIncompleteTail) {
  std::vector<uint32_t> values = {99};
  vek::DecodeVarintTable(Bytes{0x03, 0x02, 0x03, 0x02}, values);
  EXPECT_EQ(values, (std::vector<uint32_t>{1, 0x81}));
  vek::DecodeVarintTable(Bytes{}, values);
  EXPECT_TRUE(values.empty());
}

TEST(Varint, TableDecodingIsLinear) {
  // 16 MiB of one-byte numbers: a decoder that copies the rest of the table
  // for every number would not finish.
  Bytes big(16u << 20, 0x05);
  std::vector<uint32_t> values;
  vek::DecodeVarintTable(big, values);
  ASSERT_EQ(values.size(), big.size());
  EXPECT_EQ(values.front(), 2u);
  EXPECT_EQ(values.back(), 2u);
}

TEST(IndexReader, HeaderCases) {
  Bytes valid = vekpack::BuildArchive({{u"a", {1, 2, 3}}}, 0);
  EXPECT_EQ(ReadIndexOf(valid).size(), 1u);
  Bytes shortFile(valid.begin(), valid.begin() + 15);
  EXPECT_TRUE(ReadIndexOf(shortFile).empty());
  Bytes wrongMagic = valid;
  wrongMagic[3] = '1';
  EXPECT_TRUE(ReadIndexOf(wrongMagic).empty());
  EXPECT_TRUE(ReadIndexOf({}).empty());
}

TEST(IndexReader, OnlyVersionsOneAndTwoUseTheVarintIndex) {
  // The same fixed-index bytes under each version.
  Bytes fixedBody;
  Bytes table;
  U16Name(table, "a");
  U32(table, 0);
  U32(table, 3);
  U32(fixedBody, static_cast<uint32_t>(table.size()));
  fixedBody.insert(fixedBody.end(), table.begin(), table.end());
  fixedBody.insert(fixedBody.end(), {'x', 'y', 'z'});
  for (uint16_t version : {0, 3, 4, 255, 256, 65535}) {
    Bytes b = Header(version);
    b.insert(b.end(), fixedBody.begin(), fixedBody.end());
    uint16_t seen = 0;
    EXPECT_EQ(ReadIndexOf(b, &seen), (std::vector<Found>{{"a", 32, 3}})) << version;
    EXPECT_EQ(seen, version);
  }
  for (uint16_t version : {1, 2}) {
    Bytes b = Header(version);
    b.insert(b.end(), fixedBody.begin(), fixedBody.end());
    EXPECT_TRUE(ReadIndexOf(b).empty()) << version;
    // And the writer's varint archives read under these versions.
    EXPECT_EQ(ReadIndexOf(vekpack::BuildArchive({{u"v", {9}}}, version)).size(), 1u);
  }
}

TEST(IndexReader, VarintLayout) {
  // e = 1, T = 6, m = 1, N = 20: the data area starts at 44.
  Bytes b = vekpack::BuildArchive({{u"abcdefghij", {'X'}}, {u"klmnopqrst", {'Y', 'Z'}}}, 1);
  ASSERT_EQ(b[16], (6 << 1) | 1);
  ASSERT_EQ(b[16 + 1 + 6], (20 << 1) | 1);
  EXPECT_EQ(ReadIndexOf(b), (std::vector<Found>{{"abcdefghij", 44, 1}, {"klmnopqrst", 45, 2}}));
  EXPECT_EQ(b[44], 'X');
}

TEST(IndexReader, ANameTableInsideTheFirstFiveBytesNeedsNoFurtherRead) {
  // T = 3, N = 1 byte holding 2, the two name bytes, then two data bytes:
  // the file ends right after the five bytes read for N.
  Bytes b = Header(1);
  b.push_back((3 << 1) | 1);
  b.insert(b.end(), {0x01, 0x01, 0x05});  // name start 0, offset 0, size 2
  b.push_back((2 << 1) | 1);
  b.insert(b.end(), {0xC3, 0xC5});  // 'a', 'b'
  b.insert(b.end(), {'x', 'y'});
  ASSERT_EQ(b.size(), 25u);
  EXPECT_EQ(ReadIndexOf(b), (std::vector<Found>{{"ab", 23, 2}}));
}

TEST(IndexReader, NameUnitsKeepTheirLow16Bits) {
  Bytes b = VarintArchive(1, {0, 0, 1}, {0x10041, 0x20062});
  EXPECT_EQ(ReadIndexOf(b), (std::vector<Found>{{"Ab", 16 + 1 + 3 + 1 + 6, 1}}));
}

TEST(IndexReader, EntriesSortByNameIgnoringCase) {
  Bytes b = vekpack::BuildArchive({{u"b.png", {}}, {u"A.png", {}}, {u"_x.png", {}}, {u"a.pn", {}}}, 0);
  std::vector<std::string> names;
  for (const Found& f : ReadIndexOf(b)) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"_x.png", "a.pn", "A.png", "b.png"}));
  EXPECT_LT(vek::CompareNamesIgnoringCase(u"ABC", u"abcd"), 0);
  EXPECT_EQ(vek::CompareNamesIgnoringCase(u"PIC.PNG", u"pic.png"), 0);
  EXPECT_GT(vek::CompareNamesIgnoringCase(u"b", u"A"), 0);
}

TEST(IndexReader, FixedIndexEndCases) {
  // The last name runs to the table's end without a 0 unit; it has no room
  // for offset and size, so it is not read.
  Bytes table;
  U16Name(table, "a");
  U32(table, 0);
  U32(table, 1);
  U16Name(table, "zz", false);
  Bytes b = Header(0);
  U32(b, static_cast<uint32_t>(table.size()));
  b.insert(b.end(), table.begin(), table.end());
  b.push_back('d');
  EXPECT_EQ(ReadIndexOf(b), (std::vector<Found>{{"a", static_cast<uint32_t>(20 + table.size()), 1}}));
  // An odd table length: the name scan stops at the buffer's end.
  Bytes odd = Header(0);
  U32(odd, 3);
  odd.insert(odd.end(), {'q', 'r', 's'});
  EXPECT_TRUE(ReadIndexOf(odd).empty());
  // An empty table is an empty archive.
  Bytes empty = Header(0);
  U32(empty, 0);
  EXPECT_TRUE(ReadIndexOf(empty).empty());
}

struct Malformed {
  const char* what;
  Bytes bytes;
};

std::vector<Malformed> MalformedArchives() {
  std::vector<Malformed> cases;
  auto add = [&](const char* what, Bytes b) { cases.push_back({what, std::move(b)}); };
  add("4 values in the entry table", VarintArchive(1, {0, 0, 1, 0}, Units("a")));
  {
    Bytes b = Header(1);
    b.insert(b.end(), {0, 0, 0, 0, 0, 1, 1, 1});
    add("length varint not complete in 5 bytes", b);
  }
  {
    Bytes b = Header(1);
    Varint(b, 0x7FFFFFFF);
    b.insert(b.end(), 40, 1);
    add("entry table longer than the file", b);
  }
  {
    Bytes b = Header(1);
    b.push_back((3 << 1) | 1);
    b.insert(b.end(), {1, 1, 3});
    Varint(b, 0x7FFFFFF0);
    b.insert(b.end(), 40, 0xC3);
    add("name table longer than the file", b);
  }
  {
    Bytes b = Header(0);
    U32(b, 0xFFFFFFFFu);
    b.insert(b.end(), 40, 0);
    add("fixed table of 4 GiB - 1", b);
  }
  {
    Bytes b = Header(0);
    U32(b, 0xFFFFFFFEu);
    b.insert(b.end(), 40, 0);
    add("fixed table whose length + 2 wraps", b);
  }
  {
    Bytes b = Header(1);
    b.push_back(1);  // T = 0
    b.insert(b.end(), 8, 0);
    add("empty varint entry table", b);
  }
  add("decreasing name starts", VarintArchive(1, {2, 0, 1, 1, 0, 1}, Units("abc")));
  add("name start past the name table", VarintArchive(1, {0, 0, 1, 9, 0, 1}, Units("abc")));
  add("single name start past the table", VarintArchive(2, {4, 0, 1}, Units("abc")));
  return cases;
}

TEST(IndexReader, MalformedIndexesGiveNoEntriesWithoutHugeAllocations) {
  for (const Malformed& c : MalformedArchives()) {
    g_largestAllocation = 0;
    EXPECT_TRUE(ReadIndexOf(c.bytes).empty()) << c.what;
    EXPECT_LT(g_largestAllocation.load(), 1u << 20) << c.what;
  }
}

// Entries whose data does not lie inside the file: the index keeps them
// (and every other entry), and only opening them fails.
struct Outside {
  const char* what;
  Bytes bytes;
  std::string refused;
};

std::vector<Outside> EntriesOutsideTheFile() {
  std::vector<Outside> cases;
  auto add = [&](const char* what, Bytes b, const char* refused) { cases.push_back({what, std::move(b), refused}); };
  add("entry past the end of the file", VarintArchive(1, {0, 0, 5, 2, 0, 65}, Units("okbad"), 64), "bad");
  add("entry offset past the end", VarintArchive(1, {0, 100, 0, 1, 0, 3}, Units("xy"), 64), "x");
  add("scrambled entry past the end", VarintArchive(2, {0, 0, 65, 1, 1, 2}, Units("pq"), 64), "p");
  {
    Bytes table;
    U16Name(table, "a");
    U32(table, 0xFFFFFFF0u);
    U32(table, 0x20);
    Bytes b = Header(0);
    U32(b, static_cast<uint32_t>(table.size()));
    b.insert(b.end(), table.begin(), table.end());
    b.insert(b.end(), 64, 0);
    add("fixed offset + size wrapping 32 bits", b, "a");
  }
  {
    Bytes table;
    U16Name(table, "a");
    U32(table, 0xFFFFFFF0u);  // fits 32 bits only before the data start is added
    U32(table, 0);
    Bytes b = Header(0);
    U32(b, static_cast<uint32_t>(table.size()));
    b.insert(b.end(), table.begin(), table.end());
    add("absolute offset past 32 bits", b, "a");
  }
  return cases;
}

TEST(IndexReader, AnEntryOutsideTheFileIsKeptAndOnlyItsOpenFails) {
  for (const Outside& c : EntriesOutsideTheFile()) {
    Zorva::MemoryStorage storage;
    Zorva::MemoryStorage::Resize(&storage, static_cast<uint32_t>(c.bytes.size()));
    std::memcpy(storage.data, c.bytes.data(), c.bytes.size());
    Zorva::MemoryStreamInstance stream;
    stream.storage = &storage;
    stream.mode = Zorva::OpenModeRead;
    vek::VEKFileSystem fs(u"t.vek");
    fs.ReadIndex(&stream);
    std::vector<std::string> names;
    for (const vek::ArchiveEntry& e : fs.entries()) names.push_back(N(std::u16string(e.name)));
    EXPECT_NE(std::find(names.begin(), names.end(), c.refused), names.end()) << c.what;
    EXPECT_TRUE(fs.IsFile(W(c.refused))) << c.what;
  }
}

// Name order against a plain reference: fold 'A'-'Z' unit by unit, then
// compare. The fold is done in pieces of four units plus a tail, so every
// length from 1 to 9 is tried with the interesting units (the ends of the
// folded range and their neighbours) in each of the last places.
int ReferenceCompare(std::u16string_view a, std::u16string_view b) {
  auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (fold(a[i]) != fold(b[i])) return fold(a[i]) < fold(b[i]) ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int Sign(int v) { return (v > 0) - (v < 0); }

TEST(NameOrder, EveryLengthAndPlaceAgreesWithThePlainFold) {
  const std::u16string edges = u"AZaz@[`{_";
  for (size_t length = 1; length <= 9; ++length) {
    for (size_t back = 1; back <= std::min<size_t>(3, length); ++back) {
      for (char16_t x : edges) {
        for (char16_t y : edges) {
          std::u16string a = std::u16string(u"mIxEdCaSe").substr(0, length), b = a;
          a[length - back] = x;
          b[length - back] = y;
          EXPECT_EQ(Sign(vek::CompareNamesIgnoringCase(a, b)), ReferenceCompare(a, b))
              << N(a) << " vs " << N(b);
          // And against a name one unit longer or shorter.
          std::u16string longer = b + u"Z";
          EXPECT_EQ(Sign(vek::CompareNamesIgnoringCase(a, longer)), ReferenceCompare(a, longer))
              << N(a) << " vs " << N(longer);
        }
      }
    }
  }
  // A name ending in Z opens the entry stored with z, and the other way round.
  for (std::u16string stored : {u"Z", u"abZ", u"abcdZ", u"abcdefgZ", u"xyz", u"abcdefZz"}) {
    std::u16string asked = stored;
    for (char16_t& c : asked) c = c == u'Z' ? u'z' : c == u'z' ? u'Z' : c;
    EXPECT_EQ(vek::CompareNamesIgnoringCase(stored, asked), 0) << N(stored);
    Bytes b = vekpack::BuildArchive({{stored, {7}}, {stored + u"_", {8}}, {u"\x7B" + stored, {9}}}, 1);
    Zorva::MemoryStorage storage;
    Zorva::MemoryStorage::Resize(&storage, static_cast<uint32_t>(b.size()));
    std::memcpy(storage.data, b.data(), b.size());
    Zorva::MemoryStreamInstance stream;
    stream.storage = &storage;
    stream.mode = Zorva::OpenModeRead;
    vek::VEKFileSystem fs(u"t.vek");
    fs.ReadIndex(&stream);
    EXPECT_TRUE(fs.IsFile(asked)) << N(asked);
  }
}

// The index sort gives what a stable sort by the name order gives: names
// that share long prefixes, differ only in case, are equal, are prefixes of
// one another, or hold units 0 and above 0xFF.
TEST(NameOrder, IndexSortMatchesAStableSortByTheNameOrder) {
  uint32_t x = 2024;
  auto next = [&] { return x = x * 1664525u + 1013904223u; };
  const std::u16string alphabet = std::u16string(u"aAbBzZ_[`{09.") + char16_t(0) + char16_t(0x3042);
  for (size_t count : {2u, 17u, 300u, 5000u}) {
    std::vector<vek::ArchiveEntry> entries(count);
    std::vector<std::u16string> names(count);  // what the entries' names point into
    for (size_t i = 0; i < count; ++i) {
      size_t length = next() % 14;
      std::u16string& name = names[i];
      name = next() % 3 ? u"common/prefix/" : u"";
      for (size_t k = 0; k < length; ++k) name += alphabet[(next() >> 8) % alphabet.size()];
      entries[i].name = name;
      entries[i].offset = static_cast<uint32_t>(i);  // the original place
    }
    std::vector<std::pair<std::u16string, uint32_t>> expected;
    for (const auto& e : entries) expected.emplace_back(e.name, e.offset);
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
      return vek::CompareNamesIgnoringCase(a.first, b.first) < 0;
    });
    // The index reader gives the same order for an archive stored in this
    // order (one byte an entry: the data offset tells the place). Names
    // holding unit 0 need the varint index.
    std::vector<vekpack::Entry> stored;
    for (const auto& e : entries) stored.push_back({std::u16string(e.name), {1}});
    vek::SortEntriesByName(entries);
    std::vector<std::pair<std::u16string, uint32_t>> got;
    for (const auto& e : entries) got.emplace_back(e.name, e.offset);
    EXPECT_TRUE(got == expected) << count;
    std::vector<Found> read = ReadIndexOf(vekpack::BuildArchive(stored, 1));
    ASSERT_EQ(read.size(), count);
    uint32_t first = read[0].offset;
    for (const Found& f : read) first = std::min(first, f.offset);
    std::vector<std::pair<std::u16string, uint32_t>> indexed;
    for (const Found& f : read) indexed.emplace_back(W(f.name), f.offset - first);
    EXPECT_TRUE(indexed == expected) << count;
  }
}

// Names that differ only in a few bits of a few units (numbered pictures,
// the usual archive) are ordered by those bits alone; the result is still a
// stable sort by the name order: names equal ignoring case keep their
// stored order, and names that agree on the units the bits come from are
// ordered by what follows. Both index layouts, stored shuffled.
TEST(NameOrder, NumberedNamesStoredShuffledReadAsAStableSort) {
  struct Case {
    const char* what;
    size_t count;
    std::u16string (*name)(uint32_t i);
  };
  auto digits = [](uint32_t value, int width) {
    std::u16string text(static_cast<size_t>(width), u'0');
    for (int k = width - 1; k >= 0; --k, value /= 10) text[static_cast<size_t>(k)] = char16_t(u'0' + value % 10);
    return text;
  };
  static auto digitsOf = digits;
  const Case cases[] = {
      {"numbered", 3000, [](uint32_t i) { return u"cg_" + digitsOf(i, 6) + u".png"; }},
      {"equal ignoring case", 2000,
       [](uint32_t i) { return std::u16string(i % 3 ? u"ev_" : u"EV_") + digitsOf(i % 500, 4) + u".ogg"; }},
      {"same eight units, then apart", 2000,
       [](uint32_t i) { return u"bg" + digitsOf(i % 40, 2) + u"_room_" + digitsOf(i / 40, 3) + (i % 2 ? u"a" : u"A"); }},
      {"prefixes of one another", 1500,
       [](uint32_t i) { return u"se" + digitsOf(i % 300, 3) + std::u16string(i / 300, u'0'); }},
  };
  for (const Case& c : cases) {
    std::vector<std::u16string> names(c.count);
    for (uint32_t i = 0; i < c.count; ++i) names[i] = c.name(i);
    uint32_t x = 99;
    for (size_t i = names.size() - 1; i > 0; --i) {
      x = x * 1664525u + 1013904223u;
      std::swap(names[i], names[x % (i + 1)]);
    }
    // One byte an entry: the data offset tells the stored place.
    std::vector<vekpack::Entry> stored;
    std::vector<std::pair<std::u16string, uint32_t>> expected;
    for (uint32_t i = 0; i < c.count; ++i) {
      stored.push_back({names[i], {1}});
      expected.emplace_back(names[i], i);
    }
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
      return vek::CompareNamesIgnoringCase(a.first, b.first) < 0;
    });
    for (uint16_t version : {0, 1}) {
      std::vector<Found> read = ReadIndexOf(vekpack::BuildArchive(stored, version));
      ASSERT_EQ(read.size(), c.count) << c.what;
      uint32_t first = read[0].offset;
      for (const Found& f : read) first = std::min(first, f.offset);
      std::vector<std::pair<std::u16string, uint32_t>> got;
      for (const Found& f : read) got.emplace_back(W(f.name), f.offset - first);
      EXPECT_TRUE(got == expected) << c.what << ", version " << version;
    }
  }
}

TEST(IndexReader, OutOfMemoryLeavesNoEntries) {
  std::vector<vekpack::Entry> many;
  for (int i = 0; i < 500; ++i) many.push_back({W("entry" + std::to_string(i)), {1}});
  for (uint16_t version : {0, 1}) {
    Bytes b = vekpack::BuildArchive(many, version);
    ASSERT_EQ(ReadIndexOf(b).size(), 500u);
    std::vector<Found> found;
    g_failFrom = 2000;  // tables and the entry vector cannot be had
    EXPECT_NO_THROW(found = ReadIndexOf(b));
    g_failFrom = 0;
    EXPECT_TRUE(found.empty()) << version;
  }
}

// A scrambled entry read with no memory for the stream's piece buffer is
// unscrambled where it lands instead: the same bytes.
TEST(EntryStream, ScrambledReadWithoutMemoryForItsPieceGivesTheSameBytes) {
  const uint32_t size = vek::BufferedMemoryStreamInstance::OnDemandEntrySize + 777;
  Bytes data(size);
  for (uint32_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 5 + (i >> 10));
  const Bytes archive = vekpack::BuildArchive({{u"big", data}}, 2);
  Zorva::MemoryStorage held;
  Zorva::MemoryStorage::Resize(&held, static_cast<uint32_t>(archive.size()));
  std::memcpy(held.data, archive.data(), archive.size());
  const uint32_t offset = static_cast<uint32_t>(archive.size()) - size;  // the only entry's bytes end the file
  for (bool starved : {false, true}) {
    auto file = std::make_unique<Zorva::MemoryStreamInstance>();
    file->storage = &held;
    file->mode = Zorva::OpenModeRead;
    vek::BufferedMemoryStreamInstance entry(std::move(file), offset, size, true);
    entry.mode = Zorva::OpenModeRead;
    Bytes got(size);
    ASSERT_TRUE(entry.Seek(3, Zorva::SeekBegin));
    if (starved) g_failFrom = vek::BufferedMemoryStreamInstance::ScramblePiece;
    const uint32_t n = entry.Read(got.data(), size - 3);
    g_failFrom = 0;
    EXPECT_EQ(n, size - 3) << starved;
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + n, data.begin() + 3)) << starved;
  }
}

}  // namespace
