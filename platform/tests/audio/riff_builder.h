#pragma once
// Builds RIFF files in memory for the tests: chunks with any declared size.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace audio_test {

class Riff {
 public:
  Riff& U16(uint16_t v) { return Bytes(&v, 2); }
  Riff& U32(uint32_t v) { return Bytes(&v, 4); }
  Riff& Id(const char* id) { return Bytes(id, 4); }
  Riff& Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    data.insert(data.end(), b, b + n);
    return *this;
  }
  // A chunk whose declared size is what its bytes hold (pad byte added).
  Riff& Chunk(const char* id, const std::vector<uint8_t>& body) {
    Id(id).U32(static_cast<uint32_t>(body.size())).Bytes(body.data(), body.size());
    if (body.size() & 1) data.push_back(0);
    return *this;
  }
  // Starts a RIFF or LIST chunk; End() fills in its size.
  Riff& Open(const char* id, const char* type) {
    Id(id);
    starts_.push_back(data.size());
    return U32(0).Id(type);
  }
  Riff& End() {
    size_t at = starts_.back();
    starts_.pop_back();
    uint32_t size = static_cast<uint32_t>(data.size() - at - 4);
    std::memcpy(&data[at], &size, 4);
    return *this;
  }
  std::vector<uint8_t> data;

 private:
  std::vector<size_t> starts_;
};

}  // namespace audio_test
