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

  // The table of the archive format's own seed, made once.
  static const EntryScrambleTable& Standard() {
    static const EntryScrambleTable table;
    return table;
  }

  // XORs data[0..size) in place, data[0] being byte `first` of the entry.
  void Apply(uint8_t* data, size_t size, uint64_t first = 0) const { Copy(data, data, size, first); }

  // out[i] = in[i] XOR the table, in[0] being byte `first` of the entry: one
  // pass that reads and writes each byte once. out and in are the same
  // buffer or do not overlap.
  void Copy(uint8_t* out, const uint8_t* in, size_t size, uint64_t first = 0) const {
    size_t phase = static_cast<size_t>(first % EntryScrambleTableSize);
    size_t i = 0;
    // Up to the next table boundary byte by byte, then whole table rounds
    // a vector at a time, then the rest of a round.
    while (i < size && phase != 0) {
      out[i] = in[i] ^ bytes[phase];
      ++i;
      phase = (phase + 1) % EntryScrambleTableSize;
    }
    const size_t rounds = (size - i) / EntryScrambleTableSize;
    if (rounds != 0) {
      if (HasAvx2())
        CopyRounds32(out + i, in + i, rounds, bytes);
      else
        CopyRounds16(out + i, in + i, rounds, bytes);
      i += rounds * EntryScrambleTableSize;
    }
    const size_t rest = size - i;  // below one round
    for (size_t k = 0; k < rest; ++k) out[i + k] = in[i + k] ^ bytes[k];
  }

 private:
  static bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
  }

  // Whole rounds of the table, 32 or 16 bytes a step.
  template <size_t Width>
  static inline __attribute__((always_inline)) void CopyRounds(uint8_t* out, const uint8_t* in, size_t rounds,
                                                               const uint8_t* table) {
    typedef uint8_t Lane __attribute__((vector_size(Width)));
    for (size_t r = 0; r < rounds; ++r, out += EntryScrambleTableSize, in += EntryScrambleTableSize) {
      for (size_t k = 0; k < EntryScrambleTableSize; k += Width) {
        Lane a, b;
        std::memcpy(&a, in + k, Width);
        std::memcpy(&b, table + k, Width);
        a ^= b;
        std::memcpy(out + k, &a, Width);
      }
    }
  }
  __attribute__((target("avx2"))) static void CopyRounds32(uint8_t* out, const uint8_t* in, size_t rounds,
                                                           const uint8_t* table) {
    CopyRounds<32>(out, in, rounds, table);
  }
  static void CopyRounds16(uint8_t* out, const uint8_t* in, size_t rounds, const uint8_t* table) {
    CopyRounds<16>(out, in, rounds, table);
  }
};

}  // namespace vek
