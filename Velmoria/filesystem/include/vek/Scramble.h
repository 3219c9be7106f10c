#pragma once
// The scrambling of entry data in version-2 archives.
//
// EntryScrambleTable: 1024 bytes made from the seed 0x56454B32 ("VEK2") by
// the xorshift32 generator: for each byte, x ^= x << 13; x ^= x >> 17;
// x ^= x << 5 (32-bit), and the byte is the top 8 bits of x. Byte i of an
// entry, counted from the entry's first byte, is XORed with
// table[i % 1024]. XOR is its own inverse: the same call scrambles (the
// archive writer) and unscrambles (the archive reader).
#include <immintrin.h>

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
    std::memcpy(ring_, bytes, EntryScrambleTableSize);
    std::memcpy(ring_ + EntryScrambleTableSize, bytes, StreamBlock);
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

  // What Copy gives, written with stores that go around the cache: for a
  // large destination that is not read again at once (a caller's buffer),
  // whose lines the processor then need not fetch before writing them.
  void CopyStreaming(uint8_t* out, const uint8_t* in, size_t size, uint64_t first = 0) const {
    // Up to the first aligned block of the destination as Copy does, then
    // aligned blocks, then the rest.
    size_t head = (StreamBlock - (reinterpret_cast<uintptr_t>(out) & (StreamBlock - 1))) & (StreamBlock - 1);
    if (head > size) head = size;
    Copy(out, in, head, first);
    size_t i = head;
    const size_t blocks = (size - i) / StreamBlock;
    if (blocks != 0) {
      const size_t phase = static_cast<size_t>((first + i) % EntryScrambleTableSize);
      if (HasAvx2())
        StreamBlocks32(out + i, in + i, blocks, phase);
      else
        StreamBlocks16(out + i, in + i, blocks, phase);
      _mm_sfence();  // the streamed stores are seen before anything after
      i += blocks * StreamBlock;
    }
    Copy(out + i, in + i, size - i, first + i);
  }

 private:
  static constexpr size_t StreamBlock = 32;

  // Blocks of 32 bytes to a 32-byte aligned destination; ring_ holds the
  // table followed by its first block again, so a block read from any place
  // of the table needs no wrap.
  __attribute__((target("avx2"))) void StreamBlocks32(uint8_t* out, const uint8_t* in, size_t blocks,
                                                      size_t phase) const {
    for (size_t b = 0; b < blocks; ++b, out += StreamBlock, in += StreamBlock) {
      const __m256i data = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
      const __m256i key = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ring_ + phase));
      _mm256_stream_si256(reinterpret_cast<__m256i*>(out), _mm256_xor_si256(data, key));
      phase = (phase + StreamBlock) & (EntryScrambleTableSize - 1);
    }
  }
  void StreamBlocks16(uint8_t* out, const uint8_t* in, size_t blocks, size_t phase) const {
    for (size_t b = 0; b < blocks; ++b, out += StreamBlock, in += StreamBlock) {
      for (size_t h = 0; h < StreamBlock; h += 16) {
        const __m128i data = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + h));
        const __m128i key = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ring_ + phase + h));
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + h), _mm_xor_si128(data, key));
      }
      phase = (phase + StreamBlock) & (EntryScrambleTableSize - 1);
    }
  }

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

  uint8_t ring_[EntryScrambleTableSize + StreamBlock];
};

}  // namespace vek
