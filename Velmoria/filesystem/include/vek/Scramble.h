#pragma once
// The scrambling of entry data in version-2 archives.
//
// EntryScrambleTable: 1024 bytes made from the seed 0x56454B32 ("VEK2") by
// the xorshift32 generator: for each byte, x ^= x << 13; x ^= x >> 17;
// x ^= x << 5 (32-bit), and the byte is the top 8 bits of x. Byte i of an
// entry, counted from the entry's first byte, is XORed with
// table[i % 1024]. XOR is its own inverse: the same call scrambles (the
// archive writer) and unscrambles (the archive reader).
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vek {

inline constexpr size_t EntryScrambleTableSize = 1024;
inline constexpr uint32_t EntryScrambleSeed = 0x56454B32u;

struct EntryScrambleTable {
  uint8_t bytes[EntryScrambleTableSize];

  explicit EntryScrambleTable(uint32_t seed = EntryScrambleSeed) {
    uint32_t x = seed ? seed : 1u;
    for (size_t i = 0; i < EntryScrambleTableSize; ++i) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      bytes[i] = static_cast<uint8_t>(x >> 24);
    }
  }

  // XORs data[0..size) in place, data[0] being byte `first` of the entry.
  void Apply(uint8_t* data, size_t size, uint64_t first = 0) const {
    size_t phase = static_cast<size_t>(first % EntryScrambleTableSize);
    size_t i = 0;
    // Up to the next table boundary byte by byte, then whole table rounds
    // eight bytes at a time.
    while (i < size && phase != 0) {
      data[i++] ^= bytes[phase];
      phase = (phase + 1) % EntryScrambleTableSize;
    }
    while (size - i >= EntryScrambleTableSize) {
      for (size_t k = 0; k < EntryScrambleTableSize; k += 8) {
        uint64_t a, b;
        std::memcpy(&a, data + i + k, 8);
        std::memcpy(&b, bytes + k, 8);
        a ^= b;
        std::memcpy(data + i + k, &a, 8);
      }
      i += EntryScrambleTableSize;
    }
    for (size_t k = 0; i < size; ++i, ++k) data[i] ^= bytes[k];
  }
};

}  // namespace vek
