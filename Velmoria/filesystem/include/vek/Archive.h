#pragma once
// The ".vek" archive format: header, index entries, variable-length
// integers and the order of names.
//
// Header (16 bytes, little-endian): magic "VEK0", 4 bytes not read,
// version (u16), 6 bytes not read. Versions 1 and 2 use the varint index,
// every other version the fixed index; version 2 scrambles entry data
// (vek/Scramble.h).
//
// Varint index: varint T, entry table (T bytes: name start, offset, size per
// entry), varint N, name table (N bytes: one varint per UTF-16 code unit),
// then the data area D; an entry's bytes lie at D + offset.
// Fixed index: u32 T, then T bytes of entries (UTF-16LE name ended by a 0
// unit, u32 offset, u32 size); data at 20 + T + offset.
//
// Varint: 7 value bits in bits 7..1 of each byte, bit 0 set on the last
// byte, most significant group first, kept in 32 bits (low 31 bits).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/FileSystemInstance.h"

namespace vek {

struct ArchiveHeader {
  uint32_t magic;      // "VEK0"
  uint32_t reserved0;
  uint16_t version;
  uint16_t reserved1;
  uint8_t reserved2;
  uint8_t reserved3[3];
};
static_assert(sizeof(ArchiveHeader) == 16, "archive header is 16 bytes");
static_assert(offsetof(ArchiveHeader, version) == 8, "version at byte 8");

inline constexpr uint32_t ArchiveMagic = 0x304B4556u;  // "VEK0" read little-endian
inline constexpr size_t ArchiveHeaderSize = 16;

struct ArchiveNode;

struct ArchiveEntry {
  // The name as stored. It points into a block that holds every name of the
  // archive (kept by its VEKFileSystem), so an index of many entries costs
  // no allocation per name.
  std::u16string_view name;
  uint32_t nameStart = 0;  // varint index only
  uint32_t offset = 0;     // absolute file offset once the index is read
  uint32_t size = 0;
  uint32_t reserved = 0;
  bool outsideFile = false;  // the data does not lie inside the archive file
  std::unique_ptr<ArchiveNode> node;  // made on first lookup or enumeration
};

// One directory (the root) or file of an archive.
struct ArchiveNode {
  enum Kind : int32_t { Directory = 0, File = 1 };

  // The entry named name ignoring case (the first of several); its node is
  // made on first use, named as asked.
  ArchiveNode* FindChild(std::u16string_view name);

  Kind kind = Directory;
  std::u16string name;
  std::unique_ptr<std::vector<ArchiveEntry>> children;  // directories
  uint32_t offset = 0;
  uint32_t seedid = 0;
  uint32_t datasize = 0;
  uint32_t packsize = 0;
  bool outsideFile = false;  // files: the entry's data is not in the archive
  std::unique_ptr<Zorva::FileInfoMap> info;
};

// Decodes one number from the front: the bytes used (0 for empty input, -1
// when no byte with bit 0 set comes before the end; value is then unset).
int DecodeVarint(const uint8_t* bytes, size_t size, uint32_t& value);
int DecodeVarint(const std::vector<uint8_t>& bytes, uint32_t& value);
// Every complete number of a table, front to back; an incomplete number at
// the end is dropped. Linear in the table's length.
void DecodeVarintTable(const uint8_t* bytes, size_t size, std::vector<uint32_t>& values);
void DecodeVarintTable(const std::vector<uint8_t>& bytes, std::vector<uint32_t>& values);

// Name order of the index: code units compared after 'A'-'Z' fold to
// 'a'-'z'; a prefix sorts first. Gives <0, 0 or >0.
int CompareNamesIgnoringCase(std::u16string_view a, std::u16string_view b);

// The order of names in that order: name i is units[start[i], start[i + 1]),
// and names equal ignoring case keep their order.
std::vector<uint32_t> NameOrder(std::u16string_view units, const std::vector<uint32_t>& start);
// Sorts entries into that order, the same way.
void SortEntriesByName(std::vector<ArchiveEntry>& entries);
// Puts entries in an order: entry j becomes what was entry order[j] (order
// is a permutation of the indices).
void ApplyOrder(std::vector<ArchiveEntry>& entries, std::vector<uint32_t> order);

}  // namespace vek
