// MemoryStorage growth, memory streams and the in-memory file system.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "TestSupport.h"
#include "zorva/Exceptions.h"
#include "zorva/MemoryStream.h"
#include "zorva/TmpFileSystem.h"

using namespace zorva_test;
using Zorva::MemoryStorage;
using Zorva::MemoryStreamInstance;
using Zorva::OpenModeAtEnd;
using Zorva::OpenModeRead;
using Zorva::OpenModeWrite;

namespace {

// When a block has to grow, the new capacity is the requested size plus a step, and the step
// follows from the current capacity, not from the request. From nothing even 1995904 gets only
// 4096 more, giving 2000000. From there, 2100000 gets 524288 more, giving 2624288.
TEST(MemoryStorage, GrowthSteps) {
  struct Case { uint32_t first, capacity, second, capacityAfter; };
  // first: a resize from nothing that sets up the capacity (first + 4096).
  const Case cases[] = {
      {10, 4106, 5000, 9096},                // below 64 KiB: 4 KiB steps
      {65904, 70000, 80000, 96384},          // below 512 KiB: 16 KiB
      {595904, 600000, 700000, 962144},      // below 1 MiB: 256 KiB
      {1995904, 2000000, 2100000, 2624288},  // then 512 KiB
      {1000, 5096, 3000, 5096},              // within the capacity: no move
  };
  for (const Case& c : cases) {
    MemoryStorage s;
    EXPECT_EQ(s.capacity, 0u);
    MemoryStorage::Resize(&s, c.first);
    EXPECT_EQ(s.capacity, c.capacity);
    EXPECT_EQ(s.size, c.first);
    MemoryStorage::Resize(&s, c.second);
    // In the last row 3000 fits into the 5096 bytes already there, so only the size changes.
    EXPECT_EQ(s.capacity, c.capacityAfter) << c.first << " -> " << c.second;
    EXPECT_EQ(s.size, c.second);
  }
}

// Going below the current size takes a new block of the new size plus 4096, here 100 + 4096 =
// 4196. Growing inside the capacity keeps the block.
TEST(MemoryStorage, ShrinkingReallocatesAndKeepsThePrefix) {
  MemoryStorage s;
  MemoryStorage::Resize(&s, 1000);
  ASSERT_EQ(s.capacity, 5096u);
  // Neighbouring bytes differ, so a prefix copied from the wrong place would show.
  for (uint32_t i = 0; i < 1000; ++i) s.data[i] = static_cast<uint8_t>(i * 7);
  MemoryStorage::Resize(&s, 100);
  EXPECT_EQ(s.capacity, 4196u);
  EXPECT_EQ(s.size, 100u);
  for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(s.data[i], static_cast<uint8_t>(i * 7));
  // Growing again within the capacity shows zeros, not the old bytes.
  MemoryStorage::Resize(&s, 200);
  EXPECT_EQ(s.capacity, 4196u);
  for (uint32_t i = 100; i < 200; ++i) ASSERT_EQ(s.data[i], 0) << i;
}

TEST(MemoryStorage, TheFirstBlockIsZeroFilled) {
  MemoryStorage s;
  MemoryStorage::Resize(&s, 3000);
  for (uint32_t i = 0; i < 3000; ++i) ASSERT_EQ(s.data[i], 0);
}

// The request plus its 4096-byte step is exactly 2^32, which wraps to 0 in 32 bits. It has to end
// in an exception before the old block is given up, so pointer, size and capacity are all
// compared.
TEST(MemoryStorage, ASizeThatCannotBeHadThrowsAndKeepsTheStorage) {
  MemoryStorage s;
  MemoryStorage::Resize(&s, 10);
  uint8_t* before = s.data;
  EXPECT_EQ(MessageOf<IOException>([&] { MemoryStorage::Resize(&s, 0xFFFFF000u); }), "cause: insufficient memory");
  EXPECT_EQ(s.data, before);
  EXPECT_EQ(s.size, 10u);
  EXPECT_EQ(s.capacity, 4106u);
}

// A stream over a 10-byte storage holding 0..9.
struct TenBytes {
  // The stream holds a plain pointer to its sibling member, so a copied or moved TenBytes would
  // still point into the old object.
  TenBytes(int mode) {
    MemoryStorage::Resize(&storage, 10);
    for (int i = 0; i < 10; ++i) storage.data[i] = static_cast<uint8_t>(i);
    stream.storage = &storage;
    stream.mode = mode;
  }
  // Declared before the stream and so destroyed after it, which keeps the stream's pointer valid
  // for its whole life.
  MemoryStorage storage;
  MemoryStreamInstance stream;
};

// Origin 0 counts from the start, 1 from the current position and 2 from the end; 3 is refused.
// The target must lie between 0 and the size: 10 is allowed, 11 is not, and -4 from the end gives
// 6. A refused seek leaves the position alone, also for offsets whose sum with the position would
// overflow 64 bits.
TEST(MemoryStream, SeekCases) {
  struct Case { int64_t start; int64_t offset; int origin; bool ok; int64_t after; };
  const Case cases[] = {
      {0, 10, 0, true, 10}, {0, 11, 0, false, 0}, {3, -1, 0, false, 3}, {4, 2, 1, true, 6},
      {4, -5, 1, false, 4}, {0, -4, 2, true, 6},  {0, 1, 2, false, 0},  {0, 0, 2, true, 10},
      {5, 0, 3, false, 5},  {5, INT64_MAX, 1, false, 5}, {5, INT64_MIN, 1, false, 5},
  };
  for (const Case& c : cases) {
    TenBytes t(OpenModeRead);
    t.stream.position = static_cast<uint32_t>(c.start);
    EXPECT_EQ(t.stream.Seek(c.offset, c.origin), c.ok) << c.start << " " << c.offset << " " << c.origin;
    EXPECT_EQ(t.stream.Tell(), c.after);
  }
}

TEST(MemoryStream, ReadWriteAndSize) {
  TenBytes t(OpenModeRead | OpenModeWrite);
  uint8_t buffer[20];
  ASSERT_TRUE(t.stream.Seek(4, 0));
  // Asking for 20 bytes at position 4 gives the 6 that are left. A short count is the normal sign
  // of the end.
  EXPECT_EQ(t.stream.Read(buffer, 20), 6u);
  EXPECT_EQ(buffer[0], 4);
  EXPECT_EQ(buffer[5], 9);
  EXPECT_EQ(t.stream.Read(buffer, 20), 0u);  // at the end
  ASSERT_TRUE(t.stream.Seek(8, 0));
  EXPECT_EQ(t.stream.GetSize(), 10);
  EXPECT_EQ(t.stream.Tell(), 8);  // GetSize does not move
  // Starting at 8, the first two bytes overwrite old ones and the other three extend the storage,
  // so size and position both become 13.
  EXPECT_EQ(t.stream.Write("abcde", 5), 5u);
  EXPECT_EQ(t.stream.GetSize(), 13);
  EXPECT_EQ(t.stream.Tell(), 13);
  EXPECT_EQ(std::memcmp(t.storage.data + 8, "abcde", 5), 0);
  EXPECT_EQ(t.stream.Write("x", 0), 0u);
}

// The bits are checked on each call, and a refusal is a count of 0 without an exception. The
// storage must not grow on a refused write.
TEST(MemoryStream, ModeBitsAreChecked) {
  TenBytes readOnly(OpenModeRead);
  EXPECT_EQ(readOnly.stream.Write("a", 1), 0u);
  EXPECT_EQ(readOnly.storage.size, 10u);
  TenBytes writeOnly(OpenModeWrite);
  uint8_t b;
  EXPECT_EQ(writeOnly.stream.Read(&b, 1), 0u);
  EXPECT_EQ(writeOnly.stream.Write("a", 1), 1u);
}

// Only Seek throws. The other calls answer 0, so a caller that looks at counts alone cannot tell
// missing storage from the end of the data.
TEST(MemoryStream, WithoutStorageOnlySeekComplains) {
  MemoryStreamInstance s;
  s.mode = OpenModeRead | OpenModeWrite;
  uint8_t b = 0;
  EXPECT_EQ(MessageOf<InaccessibleResourceException>([&] { s.Seek(0, 0); }), "cause: the resource is not accessible");
  EXPECT_EQ(s.Tell(), 0);
  EXPECT_EQ(s.Read(&b, 1), 0u);
  EXPECT_EQ(s.Write(&b, 1), 0u);
  EXPECT_EQ(s.GetSize(), 0);
}

TEST(MemoryStream, AWriteEndingPast4GiBIsRefused) {
  // A storage that claims almost 4 GiB (only its first bytes exist): the
  // write is refused before anything is touched.
  MemoryStorage s;
  s.data = static_cast<uint8_t*>(std::calloc(16, 1));
  s.size = s.capacity = 0xFFFFFFF0u;
  MemoryStreamInstance stream;
  stream.storage = &s;
  stream.mode = OpenModeWrite;
  stream.position = 0xFFFFFFF0u;
  uint8_t bytes[32] = {};
  // 0xFFFFFFF0 + 32 is 0x100000010, which wraps to 0x10 in 32 bits. Judged by the wrapped value,
  // the write would seem to fit and would run far outside the 16 real bytes.
  EXPECT_EQ(stream.Write(bytes, 32), 0u);
  EXPECT_EQ(stream.Tell(), 0xFFFFFFF0);
  EXPECT_EQ(s.size, 0xFFFFFFF0u);
}

TEST(TmpFileSystem, OpenModes) {
  Zorva::TmpFileSystemInstance fs;
  // Only a write-only open creates a file. With the read bit set the file must exist already,
  // whether or not the write bit is there too.
  EXPECT_EQ(fs.OpenStreamInstance(u"a.txt", OpenModeRead), nullptr);
  EXPECT_EQ(fs.OpenStreamInstance(u"a.txt", OpenModeRead | OpenModeWrite), nullptr);
  std::unique_ptr<Zorva::StreamInstance> w(fs.OpenStreamInstance(u"a.txt", OpenModeWrite));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetSize(), 0);
  EXPECT_EQ(w->Write("0123456789", 10), 10u);
  // The OS-folder file system truncates the file in this case, so code that has to work on both
  // must not rely on either result.
  EXPECT_EQ(fs.OpenStreamInstance(u"a.txt", OpenModeWrite), nullptr);  // never replaces
  std::unique_ptr<Zorva::StreamInstance> rw(fs.OpenStreamInstance(u"a.txt", OpenModeRead | OpenModeWrite | OpenModeAtEnd));
  ASSERT_NE(rw, nullptr);
  EXPECT_EQ(rw->Tell(), 10);
  std::unique_ptr<Zorva::StreamInstance> fresh(fs.OpenStreamInstance(u"b.txt", OpenModeWrite | OpenModeAtEnd));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->Tell(), 0);
  // Neither bit: an existing file opens, and refuses reads and writes.
  std::unique_ptr<Zorva::StreamInstance> none(fs.OpenStreamInstance(u"a.txt", 0));
  ASSERT_NE(none, nullptr);
  char c;
  EXPECT_EQ(none->Read(&c, 1), 0u);
  EXPECT_EQ(none->Write("x", 1), 0u);
}

TEST(TmpFileSystem, AWriteOnlyOpenNeedsAName) {
  Zorva::TmpFileSystemInstance fs;
  fs.MakeDirectory(u"dir");
  // Four reasons for null: no name at all, no name after the slash, a missing parent, and a name
  // that a directory already has.
  for (const char16_t* path : {u"", u"dir/", u"missing/a", u"dir"}) {
    EXPECT_EQ(fs.OpenStreamInstance(path, OpenModeWrite), nullptr) << N(path);
  }
  Recorder r;
  fs.EnumerateFiles(u"dir", &r);
  EXPECT_TRUE(r.seen.empty());
  // The one entry is "dir", so none of the refused opens left a file behind. The callback may be
  // null when only the count is wanted.
  EXPECT_EQ(fs.EnumerateFiles(u"", nullptr), 1);
}

TEST(TmpFileSystem, RenameMovesTheNodeAndReplacesAFile) {
  Zorva::TmpFileSystemInstance fs;
  fs.MakeDirectory(u"dir");
  // Kept open across the rename to show that a stream follows the file itself and not its name.
  std::unique_ptr<Zorva::StreamInstance> w(fs.OpenStreamInstance(u"a.tmp", OpenModeWrite));
  w->Write("new", 3);
  delete fs.OpenStreamInstance(u"dir/a", OpenModeWrite);  // an old, empty file
  fs.RenameFile(u"a.tmp", u"dir/a");
  EXPECT_FALSE(fs.IsFile(u"a.tmp"));
  std::unique_ptr<Zorva::StreamInstance> r(fs.OpenStreamInstance(u"dir/a", OpenModeRead));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetSize(), 3);
  EXPECT_EQ(w->Write("!", 1), 1u);  // the open stream writes on into the moved file
  EXPECT_EQ(r->GetSize(), 4);
  // A rename that first removed its target would lose the file here.
  fs.RenameFile(u"dir/a", u"dir/a");  // onto itself: nothing changes
  EXPECT_TRUE(fs.IsFile(u"dir/a"));
  Recorder seen;
  fs.EnumerateFiles(u"dir", &seen);
  EXPECT_EQ(seen.seen, (std::vector<std::string>{"f:a"}));
  // Refused: a missing file, a folder, a missing target folder, a folder as target.
  const std::pair<const char16_t*, const char16_t*> refused[] = {
      {u"missing", u"b"}, {u"dir", u"b"}, {u"dir/a", u"nowhere/b"}, {u"dir/a", u"dir"}, {u"dir/a", u"dir/"}};
  for (const auto& names : refused) {
    // Taken out as plain pointers because a lambda cannot capture structured bindings before
    // C++20.
    const char16_t* from = names.first;
    const char16_t* to = names.second;
    // The message names the source even when the target is what stands in the way.
    EXPECT_EQ(MessageOf<IOException>([&] { fs.RenameFile(from, to); }), "cause: cannot rename file '" + N(from) + "'")
        << N(from) << " -> " << N(to);
  }
  EXPECT_TRUE(fs.IsFile(u"dir/a"));
  EXPECT_TRUE(fs.IsDirectory(u"dir"));
}

// Deleting takes the name out of the tree, while the contents live on as long as a stream is open
// on them. Both reading and writing go on working.
TEST(TmpFileSystem, AnOpenStreamOutlivesItsDeletedFile) {
  Zorva::TmpFileSystemInstance fs;
  std::unique_ptr<Zorva::StreamInstance> w(fs.OpenStreamInstance(u"f", OpenModeWrite));
  w->Write("abc", 3);
  std::unique_ptr<Zorva::StreamInstance> r(fs.OpenStreamInstance(u"f", OpenModeRead));
  fs.DeleteFileEntry(u"f");
  EXPECT_FALSE(fs.IsFile(u"f"));
  char buffer[4] = {};
  EXPECT_EQ(r->Read(buffer, 4), 3u);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(w->Write("d", 1), 1u);
  // The whole tree goes too.
  std::unique_ptr<Zorva::StreamInstance> deep;
  fs.MakeDirectory(u"d");
  delete fs.OpenStreamInstance(u"d/x", OpenModeWrite);
  deep.reset(fs.OpenStreamInstance(u"d/x", OpenModeRead | OpenModeWrite));
  // An empty path with the recursive flag clears everything below the root, including the file
  // that `deep` still has open.
  fs.DeleteDirectory(u"", true);
  EXPECT_EQ(deep->Write("zz", 2), 2u);
  EXPECT_EQ(deep->GetSize(), 2);
}

// Kind 0 is a directory and 1 a file. One closing slash is accepted after a directory but not
// after a file. Case must match, and a doubled or leading slash finds nothing, so callers have to
// pass paths already normalised and relative to this file system.
TEST(TmpFileSystem, FindNodeCases) {
  Zorva::TmpFileSystemInstance fs;
  fs.MakeDirectory(u"x");
  fs.MakeDirectory(u"x/y");
  delete fs.OpenStreamInstance(u"x/f", OpenModeWrite);
  struct Case { const char16_t* path; int kind; };  // -1 none
  const Case cases[] = {{u"", 0}, {u"x", 0},     {u"x/", 0},    {u"x/y", 0},   {u"x/y/", 0},
                        {u"x/f", 1}, {u"x/f/", -1}, {u"x//y", -1}, {u"/x", -1},  {u"x/f/g", -1},
                        {u"X", -1}, {u"x/z", -1}};
  for (const Case& c : cases) {
    Zorva::TmpFileSystemNode* node = fs.FindNode(c.path);
    EXPECT_EQ(node ? node->kind : -1, c.kind) << N(c.path);
  }
  EXPECT_TRUE(fs.IsDirectory(u""));
  EXPECT_TRUE(fs.IsFile(u"x/f"));
  EXPECT_FALSE(fs.IsDirectory(u"x/f"));
}

TEST(TmpFileSystem, MakeAndDeleteDirectories) {
  Zorva::TmpFileSystemInstance fs;
  EXPECT_EQ(MessageOf<IOException>([&] { fs.MakeDirectory(u"a/b"); }), "cause: no such file or directory");
  fs.MakeDirectory(u"a/");
  fs.MakeDirectory(u"a/b");
  EXPECT_NO_THROW(fs.MakeDirectory(u"a/b"));  // exists: nothing changes
  delete fs.OpenStreamInstance(u"a/b/f", OpenModeWrite);
  // A parent that is a file is ignored silently, while a missing parent throws as in the first
  // check.
  EXPECT_NO_THROW(fs.MakeDirectory(u"a/b/f/g"));  // parent is a file: nothing
  EXPECT_TRUE(fs.IsFile(u"a/b/f"));

  // Refusals to delete are silent here: a folder with contents, a file given as a directory and a
  // directory given as a file all just stay.
  fs.DeleteDirectory(u"a", false);  // not empty
  EXPECT_TRUE(fs.IsDirectory(u"a/b"));
  fs.DeleteDirectory(u"a/b/f", true);  // a file: nothing
  EXPECT_TRUE(fs.IsFile(u"a/b/f"));
  fs.DeleteFileEntry(u"a/b");  // a directory: nothing
  EXPECT_TRUE(fs.IsDirectory(u"a/b"));
  fs.DeleteDirectory(u"", false);  // the root, not recursive: nothing
  EXPECT_TRUE(fs.IsDirectory(u"a"));
  fs.DeleteDirectory(u"a", true);
  EXPECT_FALSE(fs.IsDirectory(u"a"));
  fs.MakeDirectory(u"e");
  fs.DeleteDirectory(u"e", false);  // empty: goes
  EXPECT_FALSE(fs.IsDirectory(u"e"));
  fs.MakeDirectory(u"k");
  // The root can be emptied but not removed, so the file system stays usable.
  fs.DeleteDirectory(u"", true);
  EXPECT_TRUE(fs.IsDirectory(u""));
  EXPECT_EQ(fs.EnumerateFiles(u"", nullptr), 0);
}

TEST(TmpFileSystem, EnumerationIsInNameOrder) {
  Zorva::TmpFileSystemInstance fs;
  fs.MakeDirectory(u"data");
  delete fs.OpenStreamInstance(u"b.txt", OpenModeWrite);
  fs.MakeDirectory(u"boot");
  delete fs.OpenStreamInstance(u"B.txt", OpenModeWrite);
  Recorder r;
  EXPECT_EQ(fs.EnumerateFiles(u"", &r), 4);
  // Names are ordered by character value, with files and directories mixed: "B" comes before "b",
  // and the dot in "b.txt" before the "o" in "boot".
  EXPECT_EQ(r.seen, (std::vector<std::string>{"f:B.txt", "f:b.txt", "d:boot", "d:data"}));
  Recorder none;
  // Enumerating a file reports nothing and counts 0; only a path that does not exist throws.
  EXPECT_EQ(fs.EnumerateFiles(u"b.txt", &none), 0);
  EXPECT_TRUE(none.seen.empty());
  EXPECT_THROW(fs.EnumerateFiles(u"nope", &none), IOException);
}

}  // namespace
