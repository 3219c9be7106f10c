#include "VekWriter.h"

#include <cstring>

#include <winport/utf.h>

#include "vek/Archive.h"
#include "vek/Scramble.h"

namespace vekpack {

namespace {

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// "VEK0", 4 zero bytes, the version, 6 zero bytes.
void PutHeader(std::vector<uint8_t>& out, uint16_t version) {
  uint8_t header[vek::ArchiveHeaderSize] = {'V', 'E', 'K', '0'};
  header[8] = static_cast<uint8_t>(version);
  header[9] = static_cast<uint8_t>(version >> 8);
  for (uint8_t b : header) out.push_back(b);
}

void AppendData(std::vector<uint8_t>& out, const std::vector<Entry>& entries, bool scramble) {
  const vek::EntryScrambleTable& table = vek::EntryScrambleTable::Standard();
  for (const Entry& e : entries) {
    size_t at = out.size();
    out.insert(out.end(), e.data.begin(), e.data.end());
    if (scramble) table.Apply(out.data() + at, e.data.size());
  }
}

}  // namespace

void EncodeVarint(uint32_t value, std::vector<uint8_t>& out) {
  if (value >= 0x80000000u) throw WriteError("value does not fit a varint (31 bits)");
  int groups = 1;
  while (groups < 5 && (value >> (7 * groups)) != 0) ++groups;
  for (int g = groups - 1; g >= 0; --g) {
    uint8_t bits = static_cast<uint8_t>((value >> (7 * g)) & 0x7F);
    out.push_back(static_cast<uint8_t>(bits << 1 | (g == 0 ? 1 : 0)));
  }
}

std::vector<uint8_t> BuildArchive(const std::vector<Entry>& entries, uint16_t version) {
  std::vector<uint8_t> out;
  PutHeader(out, version);
  uint64_t offset = 0;
  if (version == 1 || version == 2) {
    std::vector<uint8_t> table, names;
    uint64_t nameStart = 0;
    for (const Entry& e : entries) {
      if (nameStart >= 0x80000000u || offset >= 0x80000000u || e.data.size() >= 0x80000000u)
        throw WriteError("archive too large for the varint index");
      EncodeVarint(static_cast<uint32_t>(nameStart), table);
      EncodeVarint(static_cast<uint32_t>(offset), table);
      EncodeVarint(static_cast<uint32_t>(e.data.size()), table);
      for (char16_t c : e.name) EncodeVarint(c, names);
      nameStart += e.name.size();
      offset += e.data.size();
    }
    EncodeVarint(static_cast<uint32_t>(table.size()), out);
    out.insert(out.end(), table.begin(), table.end());
    size_t tableEnd = out.size();
    EncodeVarint(static_cast<uint32_t>(names.size()), out);
    out.insert(out.end(), names.begin(), names.end());
    AppendData(out, entries, version == 2);
    // The reader takes 5 bytes after the entry table at once.
    if (out.size() < tableEnd + 5) out.resize(tableEnd + 5, 0);
    return out;
  }
  std::vector<uint8_t> table;
  for (const Entry& e : entries) {
    for (char16_t c : e.name) {
      if (c == 0) throw WriteError("a name holds a NUL character");
      PutU16(table, c);
    }
    PutU16(table, 0);
    if (offset > 0xFFFFFFFFu || e.data.size() > 0xFFFFFFFFu) throw WriteError("archive too large");
    PutU32(table, static_cast<uint32_t>(offset));
    PutU32(table, static_cast<uint32_t>(e.data.size()));
    offset += e.data.size();
  }
  if (table.size() + 20 + offset > 0xFFFFFFFFu) throw WriteError("archive too large");
  PutU32(out, static_cast<uint32_t>(table.size()));
  out.insert(out.end(), table.begin(), table.end());
  AppendData(out, entries, false);
  return out;
}

std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  if (!winport::Utf8ToUtf16(text, out, winport::UtfInvalid::Fail)) throw WriteError("a file name is not UTF-8");
  return out;
}

}  // namespace vekpack
