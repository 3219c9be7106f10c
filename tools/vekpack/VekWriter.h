#pragma once
// Writes ".vek" archives (the layout is described in vek/Archive.h).
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vekpack {

struct Entry {
  std::u16string name;
  std::vector<uint8_t> data;
};

class WriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Appends the varint of value (below 2^31) to out.
void EncodeVarint(uint32_t value, std::vector<uint8_t>& out);

// The whole archive: versions 1 and 2 get the varint index (2 also
// scrambles every entry), any other version the fixed index. Entries are
// stored in the order given. Throws WriteError when a name, size or offset
// cannot be expressed in the chosen index.
std::vector<uint8_t> BuildArchive(const std::vector<Entry>& entries, uint16_t version);

// Names on disk are UTF-8; entry names are UTF-16.
std::u16string Utf8ToUtf16(const std::string& text);

}  // namespace vekpack
