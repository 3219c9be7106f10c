// The archive file system: lookups, entry streams, file information, the
// modifying operations, archives that change or break after mounting, and
// archives made by the vekpack tool.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "TestSupport.h"
#include "VekWriter.h"
#include "vek/Scramble.h"
#include "vek/VEKFileSystem.h"
#include "zorva/Exceptions.h"
#include "zorva/MemoryStream.h"
#include "zorva/OSNativeFileSystem.h"
#include "zorva/TmpFileSystem.h"

using namespace zorva_test;
using Zorva::OpenModeRead;
using Zorva::OpenModeWrite;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Expects the stream to stand at its start, since it asks for as many bytes as the whole entry
// has. An empty entry is not read at all.
std::string ReadAll(Zorva::StreamInstance* s) {
  std::string out(static_cast<size_t>(s->GetSize()), '\0');
  if (!out.empty()) {
    EXPECT_EQ(s->Read(out.data(), static_cast<uint32_t>(out.size())), out.size());
  }
  return out;
}

// "/" and "/data" in memory, "/boot" on a temporary game folder, and
// archives mounted at "/data/<stem>/".
class ArchiveTest : public ::testing::Test {
 protected:
  // "/boot" has to be there before an archive is opened, since archives are read through that
  // path, and "/data" before one is mounted, since it receives the directory for the mount point.
  void SetUp() override {
    mounts.Mount(u"/", new Zorva::TmpFileSystemInstance);
    mounts.Mount(u"/boot", new Zorva::OSNativeFileSystemInstance(game.wpath()));
    mounts.Mount(u"/data", new Zorva::TmpFileSystemInstance);
  }
  // Writes the file first and then opens it by name, so the archive is read from the game folder
  // as an ordinary file.
  vek::VEKFileSystem* MountArchive(const std::string& file, const Bytes& bytes, bool mount = true) {
    game.Write(file, bytes);
    return MountExisting(file, mount);
  }
  // With `mount` true the fixture owns the result and deletes it at the end. With false it belongs
  // to the caller. "pics.vek" is opened as "/boot/pics.vek" and mounted at "/data/pics/".
  vek::VEKFileSystem* MountExisting(const std::string& file, bool mount = true) {
    // This name becomes the name of the root node and the prefix in error messages. The place to
    // read from is given separately to Open.
    auto* fs = new vek::VEKFileSystem(W(file));
    fs->Open(u"/boot/" + W(file));
    std::u16string stem;
    Zorva::SplitExtension(W(file), &stem, nullptr);
    if (mount) mounts.Mount(u"/data/" + stem + u"/", fs);
    return fs;
  }
  std::unique_ptr<Zorva::StreamInstance> Open(Zorva::FileSystemInstance* fs, const std::u16string& path,
                                              int mode = OpenModeRead) {
    return std::unique_ptr<Zorva::StreamInstance>(fs->OpenStreamInstance(path, mode));
  }
  TempFolder game;
  // Declared after `game` and so destroyed first: the archives are unmounted and deleted while
  // their folder still exists.
  Mounts mounts;
};

TEST_F(ArchiveTest, LookupsIgnoreCaseAndNameTheNodeAsAsked) {
  auto* fs = MountArchive("pics.vek", vekpack::BuildArchive({{u"pic.png", Text("PNG!")}, {u"b.txt", Text("b")}}, 1));
  auto s = Open(fs, u"PIC.PNG");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ReadAll(s.get()), "PNG!");
  // The spelling of the first lookup stays with the node and shows up in later listings, even
  // though the archive itself says "pic.png".
  EXPECT_EQ(fs->FindNode(u"PIC.PNG")->name, u"PIC.PNG");
  EXPECT_EQ(fs->FindNode(u"pic.png"), fs->FindNode(u"PIC.PNG"));  // one node per entry
  Recorder r;
  EXPECT_EQ(fs->EnumerateFiles(u"", &r), 2);
  EXPECT_EQ(r.seen, (std::vector<std::string>{"f:b.txt", "f:PIC.PNG"}));  // the lookup named it first
  Recorder none;
  EXPECT_EQ(fs->EnumerateFiles(u"b.txt", &none), 0);
  EXPECT_TRUE(none.seen.empty());
  EXPECT_EQ(MessageOf<IOException>([&] { fs->EnumerateFiles(u"nope", &none); }), "cause: no such file or directory");
}

// An archive is flat. A slash anywhere makes the lookup fail, even a single one at the end, and
// only the empty path means the root. Case is ignored, unlike in the in-memory file system.
TEST_F(ArchiveTest, OnlyOneComponentResolves) {
  auto* fs = MountArchive("a.vek", vekpack::BuildArchive({{u"a.png", Text("x")}}, 0));
  struct Case { const char16_t* path; int kind; };  // -1 none
  const Case cases[] = {{u"", 0}, {u"a.png", 1}, {u"A.PNG", 1}, {u"sub/a.png", -1},
                        {u"a.png/", -1}, {u"/a.png", -1}, {u"a.png/x", -1}, {u"b.png", -1}, {u"/", -1}};
  for (const Case& c : cases) {
    vek::ArchiveNode* n = fs->FindNode(c.path);
    EXPECT_EQ(n ? n->kind : -1, c.kind) << N(c.path);
  }
  EXPECT_TRUE(fs->IsDirectory(u""));
  EXPECT_FALSE(fs->IsFile(u""));
  EXPECT_TRUE(fs->IsFile(u"a.png"));
  EXPECT_FALSE(fs->IsDirectory(u"a.png"));
  EXPECT_EQ(Open(fs, u""), nullptr);
  EXPECT_EQ(fs->FindNode(u"")->name, u"a.vek");
}

TEST_F(ArchiveTest, ModesAndPrivateCopies) {
  auto* fs = MountArchive("a.vek", vekpack::BuildArchive({{u"e.bin", Text("0123456789")}}, 1));
  // Without the read bit there is no stream, so an archive entry can be neither created nor
  // replaced. Read and write together are allowed, but the writes stay in that stream.
  EXPECT_EQ(Open(fs, u"e.bin", OpenModeWrite), nullptr);
  EXPECT_EQ(Open(fs, u"e.bin", 0), nullptr);
  auto rw = Open(fs, u"e.bin", OpenModeRead | OpenModeWrite);
  ASSERT_NE(rw, nullptr);
  EXPECT_EQ(rw->Write("abc", 3), 3u);
  auto other = Open(fs, u"e.bin");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(ReadAll(other.get()), "0123456789");  // untouched by the write
  EXPECT_EQ(other->Write("z", 1), 0u);          // read only
  ASSERT_TRUE(rw->Seek(0, 0));
  EXPECT_EQ(ReadAll(rw.get()), "abc3456789");
  // Independent positions.
  auto a = Open(fs, u"e.bin"), b = Open(fs, u"e.bin");
  // Moving one stream must not move the other, although both were opened on the same entry.
  ASSERT_TRUE(a->Seek(5, 0));
  char c;
  ASSERT_EQ(b->Read(&c, 1), 1u);
  EXPECT_EQ(c, '0');
  ASSERT_EQ(a->Read(&c, 1), 1u);
  EXPECT_EQ(c, '5');
}

TEST_F(ArchiveTest, VersionTwoIsUnscrambledAndOtherVersionsAreNot) {
  Bytes data(5000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + 7);
  // Each version gets a file name of its own, because the mount point comes from the name and a
  // second mount at the same point would throw.
  for (uint16_t version : {0, 1, 2, 3}) {
    std::string file = "v" + std::to_string(version) + ".vek";
    Bytes archive = vekpack::BuildArchive({{u"d.bin", data}, {u"empty", {}}}, version);
    auto* fs = MountArchive(file, archive);
    EXPECT_EQ(fs->version(), version);
    auto s = Open(fs, u"d.bin");
    ASSERT_NE(s, nullptr) << version;
    std::string got = ReadAll(s.get());
    EXPECT_EQ(Bytes(got.begin(), got.end()), data) << version;
    auto e = Open(fs, u"empty");
    // An entry without data still opens, as a stream of size 0. Null is kept for entries that
    // cannot be had.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetSize(), 0);
    // On disk the bytes are scrambled only in version 2.
    bool stored = std::search(archive.begin(), archive.end(), data.begin(), data.end()) != archive.end();
    // Looks for the plain bytes in the finished archive. They must be there in every version but
    // 2, which also shows that version 3 is not treated like 2.
    EXPECT_EQ(stored, version != 2) << version;
  }
}

TEST(EntryScrambleTable, IsFixedAndItsOwnInverse) {
  vek::EntryScrambleTable t;
  // xorshift32 from 0x56454B32: the first state is 0x5F2B21A2... (top byte).
  uint32_t x = 0x56454B32u;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  // The first table byte is the top byte of the state after one step, not of the seed itself. The
  // shifts are done in 32 bits and drop what goes over.
  EXPECT_EQ(t.bytes[0], x >> 24);
  Bytes data(3000), original;
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  original = data;
  t.Apply(data.data(), data.size());
  // The table repeats every 1024 bytes, so byte 1500 is combined with table byte 476. The
  // operation is an exclusive or, which is why applying it a second time restores the data.
  EXPECT_EQ(data[1500], original[1500] ^ t.bytes[1500 % 1024]);
  // Applying in pieces from any starting byte equals applying at once.
  Bytes pieces = original;
  // The last argument is the place of the first byte within the whole: 0, then 7, then 7 + 1100 =
  // 1107. The middle piece runs across the end of the table at 1024.
  t.Apply(pieces.data(), 7, 0);
  t.Apply(pieces.data() + 7, 1100, 7);
  t.Apply(pieces.data() + 1107, pieces.size() - 1107, 1107);
  EXPECT_EQ(pieces, data);
  t.Apply(data.data(), data.size());
  EXPECT_EQ(data, original);
  // Copying out unscrambled gives what applying in place gives, from every
  // place of the table and for lengths around whole rounds; the source is
  // left as it was and nothing past the end is written.
  for (size_t first : {0u, 1u, 31u, 1000u, 1023u, 1024u, 5000u}) {
    for (size_t length : {0u, 1u, 33u, 1023u, 1024u, 1025u, 2047u, 2900u}) {
      // Apply, already checked above, provides the expected bytes. `first` only chooses the place
      // in the table; the source is read from its beginning in each case.
      Bytes expected(original.begin(), original.begin() + length);
      t.Apply(expected.data(), length, first);
      // One byte longer than needed. The extra byte must keep its 0xA5, which catches a copy that
      // works in larger units and writes over the end.
      Bytes out(length + 1, 0xA5);
      t.Copy(out.data(), original.data(), length, first);
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin())) << first << " " << length;
      EXPECT_EQ(out[length], 0xA5) << first << " " << length;
      // The copy that streams past the cache gives the same bytes, at any
      // alignment of the destination.
      for (size_t shift : {0u, 1u, 17u, 32u}) {
        // The shift moves the destination off its natural alignment. The bytes before it and the
        // one after it are filled with 0xA5 and must stay so.
        Bytes streamed(shift + length + 1, 0xA5);
        t.CopyStreaming(streamed.data() + shift, original.data(), length, first);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), streamed.begin() + shift))
            << first << " " << length << " " << shift;
        EXPECT_EQ(streamed[shift + length], 0xA5) << first << " " << length << " " << shift;
        EXPECT_EQ(std::count(streamed.begin(), streamed.begin() + shift, 0xA5), std::ptrdiff_t(shift));
      }
    }
  }
  EXPECT_EQ(data, original);
}

TEST_F(ArchiveTest, FileInformation) {
  // Fixed index, one name of 7 units: table = 16 + 8 = 24, data at 44.
  auto* fs = MountArchive("a.vek", vekpack::BuildArchive({{u"abc.png", Text("0123456789")}}, 0));
  Zorva::FileInfoMap* info = fs->GetFileInfo(u"ABC.PNG");
  ASSERT_NE(info, nullptr);
  // The name is the one asked for, not the one stored. The values are all text, and both sizes are
  // 10 here.
  EXPECT_EQ(*info, (Zorva::FileInfoMap{{u"name", u"ABC.PNG"}, {u"offset", u"44"}, {u"seedid", u"0"},
                                       {u"datasize", u"10"}, {u"packsize", u"10"}}));
  EXPECT_EQ(fs->GetFileInfo(u"abc.png"), info);  // kept by the node
  auto* two = MountArchive("t.vek", vekpack::BuildArchive({{u"x.bin", Text("abcd")}, {u"y.bin", Text("0123456789")}}, 3));
  // Each row has 2 bytes per name unit, 2 more, 4 for the offset and 4 for the size. That is 20
  // for "x.bin", so 40 for both. They follow the first 20 bytes of the file, and the 4 data bytes
  // of x.bin come before y.bin.
  EXPECT_EQ((*two->GetFileInfo(u"y.bin"))[u"offset"], u"64");  // 20 + 40 + 4
  // The root and missing names give null, so the result must be checked before it is used.
  EXPECT_EQ(fs->GetFileInfo(u""), nullptr);
  EXPECT_EQ(fs->GetFileInfo(u"none"), nullptr);

  auto* v = MountArchive("b.vek", vekpack::BuildArchive({{u"abcdefghij", Text("0123456789")}, {u"klmnopqrst", {}}}, 1));
  Zorva::FileInfoMap* vi = v->GetFileInfo(u"abcdefghij");
  ASSERT_NE(vi, nullptr);
  // The fixed layout would need 20 + 2 * 30 = 80 bytes before the data for two names of 10 units.
  // The index of version 1 is shorter, and the data starts at 44.
  EXPECT_EQ((*vi)[u"offset"], u"44");
  EXPECT_EQ((*vi)[u"datasize"], u"10");
}

TEST_F(ArchiveTest, ModifyingOperationsThrowWithTheirTexts) {
  auto* fs = MountArchive("a.vek", vekpack::BuildArchive({{u"x", Text("1")}}, 0));
  EXPECT_EQ(MessageOf<IOException>([&] { fs->MakeDirectory(u"x"); }), "cause: cannot create directory 'x'");
  // Messages about removing and renaming put the archive's name in front of the path. The one for
  // making a directory does not.
  EXPECT_EQ(MessageOf<IOException>([&] { fs->DeleteDirectory(u"x", false); }),
            "cause: cannot remove directory 'a.vek/x'");
  EXPECT_EQ(MessageOf<IOException>([&] { fs->DeleteDirectory(u"x", true); }),
            "cause: recursive directory remove is not yet implemented");
  EXPECT_EQ(MessageOf<IOException>([&] { fs->DeleteFileEntry(u"x"); }), "cause: cannot remove file 'a.vek/x'");
  // Both paths lie in the same mount, so the manager passes the call on and the refusal comes from
  // the archive.
  EXPECT_EQ(MessageOf<IOException>([&] { Zorva::FileSystem::Instance().RenameFile(u"/data/a/x", u"/data/a/y"); }),
            "cause: cannot rename file 'a.vek/x'");
  EXPECT_TRUE(fs->IsFile(u"x"));
  // Through the manager: a folder cannot be made inside an archive.
  EXPECT_THROW(Zorva::FileSystem::Instance().MakeDirectory(u"/data/a/sub", true), IOException);
}

// A missing file is not an error when opening an archive. The result can still be mounted and
// behaves like an archive without entries.
TEST_F(ArchiveTest, AMissingArchiveHasNoEntries) {
  auto* fs = MountExisting("missing.vek");
  EXPECT_EQ(fs->entryCount(), 0u);
  EXPECT_FALSE(fs->IsFile(u"x"));
  EXPECT_EQ(fs->EnumerateFiles(u"", nullptr), 0);
  EXPECT_EQ(Open(fs, u"x"), nullptr);
}

TEST_F(ArchiveTest, AnArchiveCutShortAfterMountingGivesNoStream) {
  Bytes archive = vekpack::BuildArchive({{u"a", Text("first")}, {u"b", Bytes(4000, 'b')}}, 2);
  auto* fs = MountArchive("cut.vek", archive);
  ASSERT_NE(Open(fs, u"b"), nullptr);
  // The index read at mounting is kept, but the bytes are fetched again for each open. The 100
  // missing bytes belong to "b", which comes last, so "a" in front of it can still be read whole.
  game.Write("cut.vek", Bytes(archive.begin(), archive.end() - 100));
  EXPECT_EQ(Open(fs, u"b"), nullptr);  // neither zeros nor a short copy
  auto a = Open(fs, u"a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ReadAll(a.get()), "first");
  game.Write("cut.vek", Bytes());
  EXPECT_EQ(Open(fs, u"a"), nullptr);
}

TEST_F(ArchiveTest, AnEntryReachingPastTheEndIsRefusedAndTheRestStays) {
  for (uint16_t version : {0, 1, 2}) {
    Bytes archive = vekpack::BuildArchive({{u"good", Text("kept")}, {u"long", Bytes(100, 'L')}}, version);
    // Cut into the last entry's data: that entry now reaches past the end.
    archive.resize(archive.size() - 10);
    std::string file = "cut" + std::to_string(version) + ".vek";
    auto* fs = MountArchive(file, archive);
    // The cut takes only data, so the index still lists both entries. The long one has 90 of its
    // 100 bytes left and is refused when it is opened, without making the rest of the archive
    // unusable.
    EXPECT_EQ(fs->entryCount(), 2u) << version;
    auto good = Open(fs, u"GOOD");
    ASSERT_NE(good, nullptr) << version;
    EXPECT_EQ(ReadAll(good.get()), "kept");
    EXPECT_EQ(Open(fs, u"long"), nullptr) << version;
  }
}

// Large entries are read from the archive file when asked; whatever way a
// stream is read, it gives the bytes of the small-entry copy, from an
// archive in the game folder as from one held in memory.
TEST_F(ArchiveTest, LargeEntriesGiveTheSameBytesHoweverTheyAreRead) {
  // Just above the limit, so the entry takes the path that reads from the archive file on demand.
  const uint32_t size = vek::BufferedMemoryStreamInstance::OnDemandEntrySize + 12345;
  Bytes data(size);
  // i * 7 alone repeats every 256 bytes. The shifted part changes the pattern every 2048 bytes, so
  // a block taken from the wrong place is noticed.
  for (uint32_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 7 + (i >> 11));
  for (uint16_t version : {1, 2}) {
    std::string file = "large" + std::to_string(version) + ".vek";
    const Bytes archive = vekpack::BuildArchive({{u"big", data}}, version);
    auto* fs = MountArchive(file, archive);
    // The streams of the memory source point into this storage, so it is declared outside the
    // lambda and outlives them.
    Zorva::MemoryStorage held;
    Zorva::MemoryStorage::Resize(&held, static_cast<uint32_t>(archive.size()));
    std::copy(archive.begin(), archive.end(), held.data);
    const uint32_t offset = fs->FindNode(u"big")->offset;
    struct Source {
      const char* what;
      std::function<std::unique_ptr<Zorva::StreamInstance>(int mode)> open;
    };
    const Source sources[] = {
        {"game folder", [&](int mode) { return Open(fs, u"big", mode); }},
        {"memory",
         [&](int mode) {
           auto file = std::make_unique<Zorva::MemoryStreamInstance>();
           file->storage = &held;
           file->mode = OpenModeRead;
           // The entry stream takes over the archive stream and reads `size` bytes from `offset`.
           // The last argument turns unscrambling on, which only version 2 needs.
           auto entry = std::make_unique<vek::BufferedMemoryStreamInstance>(std::move(file), offset, size, version == 2);
           entry->mode = mode;
           return std::unique_ptr<Zorva::StreamInstance>(std::move(entry));
         }},
    };
    for (const Source& source : sources) {
      SCOPED_TRACE(std::string(source.what) + ", version " + std::to_string(version));
      // Whole, in one read.
      auto whole = source.open(OpenModeRead);
      ASSERT_NE(whole, nullptr);
      EXPECT_EQ(whole->GetSize(), size);
      Bytes got(size);
      // Asks for 100 bytes more than the buffer holds. The read has to stop at the end of the
      // entry, or it would write past the buffer.
      EXPECT_EQ(whole->Read(got.data(), size + 100), size);
      EXPECT_TRUE(got == data);
      EXPECT_EQ(whole->Read(got.data(), 1), 0u);
      EXPECT_EQ(whole->Tell(), size);
      // Into a buffer at an odd address: the same bytes, and nothing on
      // either side of them touched.
      auto odd = source.open(OpenModeRead);
      Bytes shifted(size + 2, 0xEE);
      ASSERT_EQ(odd->Read(shifted.data() + 1, size), size);
      EXPECT_TRUE(std::equal(data.begin(), data.end(), shifted.begin() + 1));
      EXPECT_EQ(shifted.front(), 0xEE);
      EXPECT_EQ(shifted.back(), 0xEE);
      // Seeks and reads of every size, from an odd place of the scramble table.
      auto parts = source.open(OpenModeRead);
      // Starts at 1001, so the 300000 bytes begin near the end of a 1024-byte table round and
      // cross many more.
      ASSERT_TRUE(parts->Seek(1001, Zorva::SeekBegin));
      Bytes piece(300000);
      ASSERT_EQ(parts->Read(piece.data(), 300000), 300000u);
      EXPECT_TRUE(std::equal(piece.begin(), piece.end(), data.begin() + 1001));
      // Like the memory stream, and unlike a file in an OS folder, an entry cannot be positioned
      // past its end.
      EXPECT_FALSE(parts->Seek(1, Zorva::SeekEnd));
      EXPECT_TRUE(parts->Seek(-10, Zorva::SeekEnd));
      uint8_t tail[10];
      ASSERT_EQ(parts->Read(tail, 10), 10u);  // a small read makes the copy
      EXPECT_TRUE(std::equal(tail, tail + 10, data.end() - 10));
      // The same large read once more, now that the stream has its own copy: both ways of reading
      // must agree.
      ASSERT_TRUE(parts->Seek(5, Zorva::SeekBegin));
      ASSERT_EQ(parts->Read(piece.data(), 300000), 300000u);
      EXPECT_TRUE(std::equal(piece.begin(), piece.end(), data.begin() + 5));
      // Writes need the write bit, and change only the stream's own copy.
      EXPECT_EQ(parts->Write("x", 1), 0u);
      auto written = source.open(OpenModeRead | OpenModeWrite);
      ASSERT_TRUE(written->Seek(2, Zorva::SeekBegin));
      EXPECT_EQ(written->Write("AB", 2), 2u);
      ASSERT_TRUE(written->Seek(0, Zorva::SeekBegin));
      uint8_t head[4];
      ASSERT_EQ(written->Read(head, 4), 4u);
      EXPECT_EQ(head[0], data[0]);
      EXPECT_EQ(head[2], 'A');
      EXPECT_EQ(head[3], 'B');
      // A new stream on the same entry shows the original bytes, so the two written ones reached
      // neither the archive nor anything shared.
      auto again = source.open(OpenModeRead);
      ASSERT_EQ(again->Read(got.data(), size), size);
      EXPECT_TRUE(got == data);
    }
  }
}

// A large entry whose archive is cut short after the open: reads give what
// the file still holds and nothing past it, never a fault.
TEST_F(ArchiveTest, ALargeEntryCutShortAfterTheOpenReadsWhatIsLeft) {
  const uint32_t size = vek::BufferedMemoryStreamInstance::OnDemandEntrySize * 2;
  Bytes data(size);
  for (uint32_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 13 + (i >> 9));
  for (uint16_t version : {1, 2}) {
    std::string file = "shrinks" + std::to_string(version) + ".vek";
    const Bytes archive = vekpack::BuildArchive({{u"big", data}}, version);
    auto* fs = MountArchive(file, archive);
    auto s = Open(fs, u"big");
    ASSERT_NE(s, nullptr);
    // The entry is the only one and its data ends the file, so cutting size / 2 bytes leaves
    // exactly its first half.
    const size_t kept = archive.size() - size / 2;  // half the entry is gone
    ASSERT_EQ(::truncate(game.Path(file).c_str(), static_cast<off_t>(kept)), 0);
    Bytes got(size, 0xEE);
    // The open came before the cut, so the loss shows up only here, as a short count. Callers have
    // to check the count, because the size at opening is no promise. Opened after the cut, an
    // entry gives no stream at all.
    const uint32_t n = s->Read(got.data(), size);
    EXPECT_EQ(n, size / 2) << version;
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + n, data.begin())) << version;
  }
}

TEST_F(ArchiveTest, OpensGoThroughTheManagerAndReenterItsLock) {
  MountArchive("bg.vek", vekpack::BuildArchive({{u"a.png", Text("image")}}, 2));
  auto& manager = Zorva::FileSystem::Instance();
  std::unique_ptr<Zorva::StreamInstance> s(manager.OpenStreamInstance(u"/data/bg/A.png", OpenModeRead));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ReadAll(s.get()), "image");
  // A path whose first part names no archive ends in the in-memory /data.
  EXPECT_EQ(manager.OpenStreamInstance(u"/data/none/a.png", OpenModeRead), nullptr);
  // A caller that holds the manager's lock itself keeps it for the whole open.
  Zorva::FileSystem::Lock held;
  s.reset(manager.OpenStreamInstance(u"/data/bg/a.png", OpenModeRead));
  ASSERT_NE(s, nullptr);
}

TEST_F(ArchiveTest, ManyThreadsOpenEntriesAtOnce) {
  std::vector<vekpack::Entry> entries;
  // Size and contents both depend on the number: "e3" has 20003 bytes of value 3. Data from
  // another entry is therefore noticed.
  for (int i = 0; i < 8; ++i) entries.push_back({W("e" + std::to_string(i)), Bytes(20000 + i, static_cast<uint8_t>(i))});
  MountArchive("many.vek", vekpack::BuildArchive(entries, 2));
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < 25; ++k) {
        // The threads start on neighbouring entries and go round all 8, so they often want the
        // same entry at about the same time.
        int i = (t + k) % 8;
        std::unique_ptr<Zorva::StreamInstance> s(Zorva::FileSystem::Instance().OpenStreamInstance(
            u"/data/many/" + W("e" + std::to_string(i)), OpenModeRead));
        if (!s || s->GetSize() != 20000 + i) continue;
        Bytes b(static_cast<size_t>(s->GetSize()));
        s->Read(b.data(), static_cast<uint32_t>(b.size()));
        // Threads only count successes, and anything wrong is left out of the count. The total is
        // complete only at 4 * 25 = 100.
        if (std::all_of(b.begin(), b.end(), [&](uint8_t v) { return v == i; })) ++good;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(good.load(), 100);
}

TEST_F(ArchiveTest, AnEntryPast2GiBIsReadAndItsOffsetTextIsNegative) {
  // A sparse archive: the index at the start, the entry's bytes at 2 GiB.
  const uint32_t at = 0x80000010u;
  Bytes index = vekpack::BuildArchive({{u"far", {}}}, 0);  // fixed: 16 + 4 + (8 + 8)
  ASSERT_EQ(index.size(), 36u);
  // Offsets in the index count from the end of the index, which is 36 bytes long here, so that is
  // taken off the position in the file.
  uint32_t relative = at - 36;
  // The row starts at 20 with 8 bytes for the name. The offset follows at 28, lowest byte first,
  // and the size at 32.
  for (int i = 0; i < 4; ++i) index[16 + 4 + 8 + i] = static_cast<uint8_t>(relative >> (8 * i));
  index[16 + 4 + 12] = 4;  // size 4
  std::string path = game.Write("far.vek", index);
  int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // Writing far beyond the end leaves a hole that takes up no space where sparse files are
  // supported. Elsewhere the write may fail, and the test is skipped.
  bool made = ::pwrite(fd, "FAR!", 4, at) == 4;
  ::close(fd);
  if (!made) GTEST_SKIP() << "no sparse files here";
  auto* fs = MountExisting("far.vek");
  ASSERT_EQ(fs->entryCount(), 1u);
  auto s = Open(fs, u"far");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ReadAll(s.get()), "FAR!");
  // The text is that of a signed 32-bit number: 0x80000010 is 2147483664, and less 2^32 that is
  // -2147483632. Reading still uses the real position, as the contents above show.
  EXPECT_EQ((*fs->GetFileInfo(u"far"))[u"offset"], u"-2147483632");
}

#ifdef VEKPACK_PATH
TEST_F(ArchiveTest, VekpackPacksAFolderInEveryLayout) {
  game.Write("src/b.txt", "bravo");
  game.Write("src/A.txt", "alpha");
  game.Write("src/empty", "");
  // Only files directly in the folder are packed, so this one must not appear in the listing.
  game.Write("src/sub/skipped", "x");
  for (const char* option : {"--fixed", "--varint", "--scramble", "--version 7"}) {
    std::string command = std::string(VEKPACK_PATH) + " " + option + " " + game.path() + "/src " + game.path() +
                          "/packed.vek > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << option;
    // Not mounted, so the pointer here owns it. Each round packs to the same file name again and
    // opens the result afresh.
    std::unique_ptr<vek::VEKFileSystem> fs(MountExisting("packed.vek", false));
    Recorder r;
    fs->EnumerateFiles(u"", &r);
    EXPECT_EQ(r.seen, (std::vector<std::string>{"f:A.txt", "f:b.txt", "f:empty"})) << option;
    std::unique_ptr<Zorva::StreamInstance> s(fs->OpenStreamInstance(u"b.txt", OpenModeRead));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ReadAll(s.get()), "bravo") << option;
  }
  std::string bad = std::string(VEKPACK_PATH) + " --nonsense > /dev/null 2>&1";
  EXPECT_NE(std::system(bad.c_str()), 0);
  std::string missing = std::string(VEKPACK_PATH) + " " + game.path() + "/nofolder " + game.path() + "/x.vek > /dev/null 2>&1";
  // A missing source folder has to give a failing exit code and must not leave an output file
  // behind.
  EXPECT_NE(std::system(missing.c_str()), 0);
  EXPECT_FALSE(game.Exists("x.vek"));
}
#endif

}  // namespace
