// The archive file system: index reader, lookups and entry streams.
#include "vek/VEKFileSystem.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "vek/Scramble.h"
#include "zorva/Exceptions.h"
#include "zorva/FileSystem.h"

namespace vek {

using Zorva::OpenModeRead;

VEKFileSystem::VEKFileSystem(const std::u16string& archiveName) : archiveName_(archiveName) { CreateRootNode(); }

VEKFileSystem::~VEKFileSystem() = default;

void VEKFileSystem::CreateRootNode() {
  root_ = std::make_unique<ArchiveNode>();
  root_->kind = ArchiveNode::Directory;
  size_t slash = archiveName_.rfind(u'/');
  root_->name = slash == std::u16string::npos ? archiveName_ : archiveName_.substr(slash + 1);
  root_->children = std::make_unique<std::vector<ArchiveEntry>>();
}

void VEKFileSystem::Open(const std::u16string& path) {
  std::unique_ptr<Zorva::StreamInstance> stream(Zorva::FileSystem::Instance().OpenStreamInstance(path, OpenModeRead));
  if (stream) ReadIndex(stream.get());
}

void VEKFileSystem::ReadIndex(Zorva::StreamInstance* stream) {
  if (!root_) CreateRootNode();
  std::vector<ArchiveEntry> entries;
  std::vector<char16_t> names;
  bool ok = false;
  try {
    ok = ReadIndexOrFail(stream, entries, names);
  } catch (const std::exception&) {
    // Out of memory for a table, or a stream that failed: no entries.
    ok = false;
  }
  if (!ok) {
    root_->children->clear();
    names_.clear();
    return;
  }
  // The entries and the block their names point into go together (moving a
  // vector keeps its storage).
  *root_->children = std::move(entries);
  names_ = std::move(names);
}

namespace {

bool ReadExactly(Zorva::StreamInstance* stream, void* buffer, uint64_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(count, 0x40000000u));
    if (stream->Read(out, piece) != piece) return false;
    out += piece;
    count -= piece;
  }
  return true;
}

inline uint32_t LoadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Makes an entry's offset absolute. An entry whose data does not lie inside
// the file, or whose absolute offset does not fit the index's 32 bits, stays
// in the index but is marked: opening it gives no stream, while every other
// entry of the archive still opens.
void PlaceEntry(ArchiveEntry& entry, uint64_t dataStart, uint64_t fileSize) {
  uint64_t begin = dataStart + entry.offset;
  if (begin > 0xFFFFFFFFu || begin + entry.size > fileSize) {
    entry.outsideFile = true;
    entry.offset = static_cast<uint32_t>(std::min<uint64_t>(begin, 0xFFFFFFFFu));
    return;
  }
  entry.offset = static_cast<uint32_t>(begin);
}

// An index as read: every name in one block (name i is
// units[start[i], start[i + 1])), and each entry's offset and size.
struct RawIndex {
  std::vector<char16_t> units;
  std::vector<uint32_t> start;
  struct Place {
    uint32_t offset, size;
  };
  std::vector<Place> place;
};

// The entries in name order, each placed in the file. Entry j is made
// straight from the index's entry order[j]: its name is a view of the
// block, so nothing is copied or moved afterwards.
void MakeEntries(const RawIndex& raw, uint64_t dataStart, uint64_t fileSize, bool varint,
                 std::vector<ArchiveEntry>& entries) {
  const std::u16string_view units(raw.units.data(), raw.units.size());
  const std::vector<uint32_t> order = NameOrder(units, raw.start);
  entries.resize(order.size());
  for (size_t j = 0; j < entries.size(); ++j) {
    const uint32_t i = order[j];
    ArchiveEntry& entry = entries[j];
    entry.name = units.substr(raw.start[i], raw.start[i + 1] - raw.start[i]);
    if (varint) entry.nameStart = raw.start[i];
    entry.offset = raw.place[i].offset;
    entry.size = raw.place[i].size;
    PlaceEntry(entry, dataStart, fileSize);
  }
}

}  // namespace

bool VEKFileSystem::ReadIndexOrFail(Zorva::StreamInstance* stream, std::vector<ArchiveEntry>& entries,
                                     std::vector<char16_t>& nameBlock) {
  // Every length read from the file is checked against what the file holds
  // before anything is allocated for it.
  int64_t sizeReported = stream->GetSize();
  if (sizeReported < 0 || !stream->Seek(0, Zorva::SeekBegin)) return false;
  const uint64_t fileSize = static_cast<uint64_t>(sizeReported);

  uint8_t raw[ArchiveHeaderSize];
  if (stream->Read(raw, sizeof raw) != sizeof raw) return false;
  ArchiveHeader header;
  std::memcpy(&header, raw, sizeof header);
  if (header.magic != ArchiveMagic) return false;
  version_ = header.version;

  if (version_ == 1 || version_ == 2) {
    uint8_t lengthBytes[5];
    if (stream->Read(lengthBytes, 5) != 5) return false;
    uint32_t tableLength = 0;
    int e = DecodeVarint(lengthBytes, 5, tableLength);
    if (e <= 0) return false;
    uint64_t tableStart = ArchiveHeaderSize + static_cast<uint64_t>(e);
    if (!stream->Seek(static_cast<int64_t>(tableStart), Zorva::SeekBegin)) return false;
    if (tableLength == 0 || tableLength > fileSize - tableStart) return false;
    std::vector<uint8_t> table(tableLength);
    if (!ReadExactly(stream, table.data(), tableLength)) return false;
    std::vector<uint32_t> values;
    values.reserve(tableLength / 3 + 1);
    DecodeVarintTable(table, values);
    table = std::vector<uint8_t>();
    if (values.size() % 3 != 0) return false;

    uint8_t nameBytes[5];
    if (stream->Read(nameBytes, 5) != 5) return false;
    uint32_t namesLength = 0;
    int m = DecodeVarint(nameBytes, 5, namesLength);
    if (m <= 0) return false;
    uint64_t namesStart = tableStart + tableLength + static_cast<uint64_t>(m);
    if (namesLength > fileSize - namesStart) return false;
    std::vector<uint8_t> names(namesLength);
    uint32_t already = static_cast<uint32_t>(5 - m);
    std::memcpy(names.data(), nameBytes + m, std::min(already, namesLength));
    if (namesLength > already && !ReadExactly(stream, names.data() + already, namesLength - already)) return false;
    // The name table's numbers, each kept as its low 16 bits: one code unit.
    RawIndex index;
    std::vector<char16_t>& units = index.units;
    units.reserve(namesLength);
    {
      uint32_t accumulator = 0;
      for (uint8_t byte : names) {
        accumulator = (accumulator << 7) | byte;
        if (accumulator & 1u) {
          units.push_back(static_cast<char16_t>((accumulator >> 1) & 0xFFFFu));
          accumulator = 0;
        }
      }
    }
    names = std::vector<uint8_t>();

    const uint64_t dataStart = namesStart + namesLength;
    const size_t count = values.size() / 3;
    index.start.resize(count + 1);
    index.place.resize(count);
    for (size_t i = 0; i < count; ++i) {
      index.start[i] = values[3 * i];
      index.place[i] = {values[3 * i + 1], values[3 * i + 2]};
    }
    index.start[count] = static_cast<uint32_t>(units.size());
    values = std::vector<uint32_t>();
    // Name starts may not decrease nor pass the end of the name table.
    for (size_t i = 0; i < count; ++i) {
      if (index.start[i] > index.start[i + 1]) return false;
    }
    MakeEntries(index, dataStart, fileSize, true, entries);
    nameBlock = std::move(units);
    return true;
  }

  uint8_t lengthBytes[4];
  if (stream->Read(lengthBytes, 4) != 4) return false;
  uint32_t tableLength = LoadU32(lengthBytes);
  const uint64_t tableStart = ArchiveHeaderSize + 4;
  if (tableLength > fileSize - std::min(fileSize, tableStart)) return false;
  std::vector<uint8_t> table(static_cast<size_t>(tableLength) + 2, 0);
  if (!ReadExactly(stream, table.data(), tableLength)) return false;
  const uint64_t dataStart = tableStart + tableLength;
  const uint64_t bufferSize = table.size();
  // An entry takes at least 10 bytes (an empty name's 0 unit, offset, size).
  // Names are decoded into one block; this index is usually stored in name
  // order, and only when it is not are the entries sorted.
  RawIndex index;
  const size_t most = std::min<uint64_t>(tableLength / 10, 1u << 20);
  index.start.reserve(most + 1);
  index.place.reserve(most);
  index.units.reserve(tableLength / 2);
  uint64_t p = 0;
  while (p < tableLength) {
    uint64_t k = p;
    while (k + 1 < bufferSize && (table[k] | table[k + 1]) != 0) k += 2;
    const uint64_t nameEnd = k;
    const uint64_t next = k + 2;
    if (next + 8 > tableLength) break;  // no room for offset and size
    index.start.push_back(static_cast<uint32_t>(index.units.size()));
    for (uint64_t u = p; u < nameEnd; u += 2)
      index.units.push_back(static_cast<char16_t>(table[u] | table[u + 1] << 8));
    index.place.push_back({LoadU32(&table[next]), LoadU32(&table[next + 4])});
    p = next + 8;
  }
  index.start.push_back(static_cast<uint32_t>(index.units.size()));
  table = std::vector<uint8_t>();
  MakeEntries(index, dataStart, fileSize, false, entries);
  nameBlock = std::move(index.units);
  return true;
}

ArchiveNode* VEKFileSystem::FindNode(const std::u16string& path) {
  ArchiveNode* node = root_.get();
  std::u16string_view rest(path);
  while (true) {
    size_t slash = rest.find(u'/');
    std::u16string_view component = rest.substr(0, slash);
    if (slash == std::u16string_view::npos && component.empty()) break;
    if (node->kind == ArchiveNode::File) return nullptr;
    node = node->FindChild(component);
    if (!node) return nullptr;
    if (slash == std::u16string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (!path.empty() && path.back() == u'/' && node->kind == ArchiveNode::File) return nullptr;
  return node;
}

int VEKFileSystem::EnumerateFiles(const std::u16string& path, Zorva::FileSystemIterationCallback* callback) {
  ArchiveNode* node = FindNode(path);
  if (!node) Zorva::ThrowNoSuchFileError();
  if (node->kind == ArchiveNode::File) return 0;
  int count = 0;
  for (ArchiveEntry& entry : *node->children) {
    if (!entry.node) {
      auto made = std::make_unique<ArchiveNode>();
      made->kind = ArchiveNode::File;
      made->name = entry.name;
      made->offset = entry.offset;
      made->datasize = entry.size;
      made->packsize = entry.size;
      made->outsideFile = entry.outsideFile;
      entry.node = std::move(made);
    }
    if (callback) {
      if (entry.node->kind == ArchiveNode::Directory)
        callback->OnDirectory(entry.node->name);
      else
        callback->OnFile(entry.node->name);
    }
    ++count;
  }
  return count;
}

bool VEKFileSystem::IsFile(const std::u16string& path) {
  ArchiveNode* node = FindNode(path);
  return node && node->kind == ArchiveNode::File;
}

bool VEKFileSystem::IsDirectory(const std::u16string& path) {
  ArchiveNode* node = FindNode(path);
  return node && node->kind == ArchiveNode::Directory;
}

void VEKFileSystem::MakeDirectory(const std::u16string& path) {
  Zorva::ThrowIOException(u"cannot create directory '" + path + u"'");
}

void VEKFileSystem::DeleteDirectory(const std::u16string& path, bool recursive) {
  if (recursive) Zorva::ThrowIOException(u"recursive directory remove is not yet implemented");
  Zorva::ThrowIOException(u"cannot remove directory '" + archiveName_ + u"/" + path + u"'");
}

void VEKFileSystem::DeleteFileEntry(const std::u16string& path) {
  Zorva::ThrowIOException(u"cannot remove file '" + archiveName_ + u"/" + path + u"'");
}

void VEKFileSystem::RenameFile(const std::u16string& from, const std::u16string&) {
  Zorva::ThrowIOException(u"cannot rename file '" + archiveName_ + u"/" + from + u"'");
}

Zorva::FileInfoMap* VEKFileSystem::GetFileInfo(const std::u16string& path) {
  ArchiveNode* node = FindNode(path);
  if (!node || node->kind != ArchiveNode::File) return nullptr;
  if (!node->info) node->info = std::make_unique<Zorva::FileInfoMap>();
  auto decimal = [](uint32_t value) {
    std::string text = std::to_string(static_cast<int32_t>(value));  // "%d": signed
    return std::u16string(text.begin(), text.end());
  };
  node->info->emplace(u"name", node->name);
  node->info->emplace(u"offset", decimal(node->offset));
  node->info->emplace(u"seedid", decimal(node->seedid));
  node->info->emplace(u"datasize", decimal(node->datasize));
  node->info->emplace(u"packsize", decimal(node->packsize));
  return node->info.get();
}

Zorva::StreamInstance* VEKFileSystem::OpenStreamInstance(const std::u16string& path, int mode) {
  if (!(mode & OpenModeRead)) return nullptr;
  ArchiveNode* node = FindNode(path);
  if (!node || node->kind != ArchiveNode::File) return nullptr;
  if (node->outsideFile) return nullptr;  // its data is not in the archive

  std::unique_ptr<Zorva::StreamInstance> archive;
  try {
    archive.reset(Zorva::FileSystem::Instance().OpenStreamInstance(u"/boot/" + archiveName_, OpenModeRead));
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return nullptr;
  }
  if (!archive) return nullptr;

  // Everything the copy needs is taken now: past this point the manager's
  // lock may be let go, and this file system must not be touched.
  const uint32_t offset = node->offset;
  const uint32_t size = node->datasize;
  const bool scrambled = version_ == 2;

  std::shared_ptr<Zorva::MemoryStorage> storage;
  {
    Zorva::FileSystem::Unlocked unlocked;
    int64_t fileSize = archive->GetSize();
    if (fileSize < 0 || static_cast<uint64_t>(offset) + size > static_cast<uint64_t>(fileSize)) return nullptr;
    if (size >= BufferedMemoryStreamInstance::OnDemandEntrySize) {
      auto* stream = new BufferedMemoryStreamInstance(std::move(archive), offset, size, scrambled);
      stream->mode = mode;
      return stream;
    }
    if (!archive->Seek(static_cast<int64_t>(offset), Zorva::SeekBegin)) return nullptr;
    storage = std::make_shared<Zorva::MemoryStorage>();
    try {
      Zorva::MemoryStorage::Resize(storage.get(), size);
    } catch (const IOException&) {
      return nullptr;  // no memory for the entry
    }
    // A short or failed read gives no stream rather than a stream with
    // missing bytes.
    if (!ReadExactly(archive.get(), storage->data, size)) return nullptr;
    if (scrambled) EntryScrambleTable::Standard().Apply(storage->data, size);
    archive.reset();
  }
  auto* stream = new BufferedMemoryStreamInstance(std::move(storage));
  stream->mode = mode;
  return stream;
}

}  // namespace vek
