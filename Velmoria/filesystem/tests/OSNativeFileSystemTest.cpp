// The OS-folder file system and its file streams.
#include <gtest/gtest.h>

#include <memory>

#include "TestSupport.h"
#include "zorva/Exceptions.h"
#include "zorva/OSNativeFileSystem.h"

using namespace zorva_test;
using Zorva::OpenModeAtEnd;
using Zorva::OpenModeRead;
using Zorva::OpenModeWrite;
using Zorva::OSNativeFileSystemInstance;

namespace {

// Up to 256 bytes each value equals its position, so a byte that was read tells where in the file
// it came from. After that the values repeat.
std::vector<uint8_t> Bytes(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i);
  return v;
}

// Either kind of slash counts as an ending, and "/" is added only when both are missing. An empty
// root stays empty, because adding the slash would turn it into the top of the whole disk.
TEST(OSNativeFileSystem, RootGetsASeparator) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"C:\\Game", u"C:\\Game/"}, {u"C:\\Game\\", u"C:\\Game\\"}, {u"/g/", u"/g/"}, {u"", u""}};
  for (const auto& [in, out] : cases) EXPECT_EQ(OSNativeFileSystemInstance(in).root(), out);
}

class OSNative : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("data100.bin", Bytes(100));
    dir.Write("save/q_savedata.dat", "save");
    fs = std::make_unique<OSNativeFileSystemInstance>(dir.wpath());
  }
  std::unique_ptr<Zorva::StreamInstance> Open(const char16_t* path, int mode) {
    return std::unique_ptr<Zorva::StreamInstance>(fs->OpenStreamInstance(path, mode));
  }
  // Declared before `fs` and so destroyed after it: the folder outlasts the file system that works
  // in it.
  TempFolder dir;
  std::unique_ptr<OSNativeFileSystemInstance> fs;
};

TEST_F(OSNative, OpenModes) {
  // Only a write-only open makes a file. The other modes, 0 included, need an existing one, and
  // failures come back as null.
  EXPECT_EQ(Open(u"missing.bin", OpenModeRead), nullptr);
  EXPECT_EQ(Open(u"missing.bin", OpenModeRead | OpenModeWrite), nullptr);
  EXPECT_EQ(Open(u"missing.bin", 0), nullptr);
  EXPECT_EQ(Open(u"save", OpenModeRead), nullptr);  // a folder
  EXPECT_EQ(Open(u"nofolder/x.bin", OpenModeWrite), nullptr);
  {
    auto w = Open(u"new.bin", OpenModeWrite);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetSize(), 0);
    // The fixture passes the root without a closing slash; the one in this name was added by the
    // constructor.
    EXPECT_EQ(w->name, dir.wpath() + u"/new.bin");
  }
  EXPECT_TRUE(dir.Exists("new.bin"));
  {
    auto w = Open(u"data100.bin", OpenModeWrite);  // truncates
    ASSERT_NE(w, nullptr);
  }
  EXPECT_TRUE(dir.Read("data100.bin").empty());
}

TEST_F(OSNative, RenameReplacesAndFindsFoldersRegardlessOfCase) {
  dir.Write("save/shot.bmp.tmp", "new");
  dir.Write("save/shot.bmp", "old contents");
  // Both spellings of the folder lead to the existing "save". If case counted, the rename would
  // fail or need a second folder, which the check for "Save" rules out.
  fs->RenameFile(u"SAVE/shot.bmp.tmp", u"Save/shot.bmp");
  EXPECT_FALSE(dir.Exists("save/shot.bmp.tmp"));
  EXPECT_FALSE(dir.Exists("Save"));
  auto r = Open(u"save/shot.bmp", OpenModeRead);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetSize(), 3);
  EXPECT_EQ(MessageOf<IOException>([&] { fs->RenameFile(u"missing", u"x"); }),
            "cause: cannot rename file '" + dir.path() + "/missing'");
  dir.Write("folder/inner", "x");
  // The target is a folder with contents. Only the exception is required here, not its text, and
  // the source has to survive.
  EXPECT_FALSE(MessageOf<IOException>([&] { fs->RenameFile(u"save/shot.bmp", u"folder"); }).empty());
  EXPECT_TRUE(dir.Exists("save/shot.bmp"));
}

TEST_F(OSNative, AtEndKeepsTheData) {
  // Opening with the read bit as well keeps the contents, where write alone would truncate them.
  // Two bytes written at position 100 make 102.
  auto s = Open(u"data100.bin", OpenModeRead | OpenModeWrite | OpenModeAtEnd);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Tell(), 100);
  EXPECT_EQ(s->Write("xy", 2), 2u);
  // Closed before the file is read back, so that anything the stream might still hold has been
  // written.
  s.reset();
  std::vector<uint8_t> after = dir.Read("data100.bin");
  ASSERT_EQ(after.size(), 102u);
  EXPECT_EQ(after[99], 99);
  EXPECT_EQ(after[100], 'x');
}

// Unlike the memory stream, asking for the size moves the position to the start: after 6 bytes
// read, the next byte is number 0 and not 6. A caller in the middle of a file has to note Tell
// first and seek back afterwards.
TEST_F(OSNative, GetSizeRewindsToTheStart) {
  auto s = Open(u"DATA100.BIN", OpenModeRead);  // found ignoring case
  ASSERT_NE(s, nullptr);
  uint8_t buffer[50];
  EXPECT_EQ(s->Read(buffer, 6), 6u);
  EXPECT_EQ(s->GetSize(), 100);
  EXPECT_EQ(s->Tell(), 0);
  EXPECT_EQ(s->Read(buffer, 1), 1u);
  EXPECT_EQ(buffer[0], 0);
}

TEST_F(OSNative, ShortReadsAndSeeks) {
  auto s = Open(u"data100.bin", OpenModeRead);
  ASSERT_NE(s, nullptr);
  uint8_t buffer[50];
  ASSERT_TRUE(s->Seek(80, 0));
  EXPECT_EQ(s->Read(buffer, 50), 20u);
  EXPECT_EQ(buffer[0], 80);
  EXPECT_TRUE(s->Seek(0, 0));
  EXPECT_EQ(s->Read(buffer, 50), 50u);
  EXPECT_EQ(buffer[49], 49);

  struct Case { int64_t offset; int origin; bool ok; int64_t after; };
  // From position 50.
  const Case cases[] = {{10, 1, true, 60},  {-51, 1, false, 50}, {-1, 0, false, 50}, {-4, 2, true, 96},
                        {200, 0, true, 200}, {0, 2, true, 100},  {5, 3, false, 50}};
  for (const Case& c : cases) {
    // Every case starts from 50 again, so 10 from the current position gives 60 and -51 is refused
    // for ending at -1. Unlike the memory stream, a seek past the end succeeds, as 200 does in a
    // file of 100 bytes.
    ASSERT_TRUE(s->Seek(50, 0));
    EXPECT_EQ(s->Seek(c.offset, c.origin), c.ok) << c.offset << " " << c.origin;
    EXPECT_EQ(s->Tell(), c.after) << c.offset << " " << c.origin;
  }
  ASSERT_TRUE(s->Seek(200, 0));
  EXPECT_EQ(s->Read(buffer, 10), 0u);  // past the end
  EXPECT_TRUE(s->Seek(99, 0));
  EXPECT_EQ(s->Read(buffer, 10), 1u);
}

TEST_F(OSNative, ModeBitsAreChecked) {
  auto r = Open(u"data100.bin", OpenModeRead);
  EXPECT_EQ(r->Write("x", 1), 0u);
  // A new file, because a write-only open of data100.bin would empty it and the last check needs
  // its 100 bytes.
  auto w = Open(u"w.bin", OpenModeWrite);
  uint8_t b;
  EXPECT_EQ(w->Read(&b, 1), 0u);
  EXPECT_EQ(w->Write("abc", 3), 3u);
  EXPECT_EQ(w->Tell(), 3);
  auto none = Open(u"data100.bin", 0);  // an existing file opens; nothing passes
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->Read(&b, 1), 0u);
  EXPECT_EQ(none->Write("x", 1), 0u);
  EXPECT_EQ(none->GetSize(), 100);
}

// Made directly, the stream reports a missing file by throwing, where OpenStreamInstance gives
// null.
TEST_F(OSNative, TheConstructorThrowsWithThePath) {
  std::u16string path = dir.wpath() + u"/missing";
  EXPECT_EQ(MessageOf<IOException>([&] { Zorva::OSNativeStreamInstance s(path, OpenModeRead); }),
            "cause: can not open file" + N(path));
}

TEST_F(OSNative, FoldersAndErrors) {
  EXPECT_TRUE(fs->IsDirectory(u"save"));
  EXPECT_TRUE(fs->IsDirectory(u"SAVE"));
  EXPECT_TRUE(fs->IsDirectory(u""));
  EXPECT_FALSE(fs->IsFile(u"save"));
  EXPECT_TRUE(fs->IsFile(u"save/q_savedata.dat"));
  EXPECT_FALSE(fs->IsFile(u"nothing"));
  EXPECT_FALSE(fs->IsDirectory(u"nothing"));

  fs->MakeDirectory(u"newdir");
  EXPECT_TRUE(dir.Exists("newdir"));
  // This message carries the path as it was passed in; the ones for removing carry the full path
  // with the root in front.
  EXPECT_EQ(MessageOf<IOException>([&] { fs->MakeDirectory(u"save"); }), "cause: cannot create directory 'save'");
  // The recursive form is refused before anything is touched, even for an empty folder, so
  // "newdir" is still there for the plain delete.
  EXPECT_EQ(MessageOf<IOException>([&] { fs->DeleteDirectory(u"newdir", true); }),
            "cause: recursive directory remove is not yet implemented");
  EXPECT_TRUE(dir.Exists("newdir"));
  fs->DeleteDirectory(u"newdir", false);
  EXPECT_FALSE(dir.Exists("newdir"));
  EXPECT_EQ(MessageOf<IOException>([&] { fs->DeleteDirectory(u"save", false); }),
            "cause: cannot remove directory '" + dir.path() + "/save'");
  EXPECT_EQ(MessageOf<IOException>([&] { fs->DeleteFileEntry(u"none.txt"); }),
            "cause: cannot remove file '" + dir.path() + "/none.txt'");
  fs->DeleteFileEntry(u"save/Q_SAVEDATA.DAT");
  EXPECT_FALSE(dir.Exists("save/q_savedata.dat"));
  EXPECT_EQ(MessageOf<IOException>([&] { fs->GetFileInfo(u"data100.bin"); }), "cause: stat is not yet implemented");
  // A name the narrow message cannot hold raises the conversion error.
  EXPECT_THROW(fs->MakeDirectory(u"save/\u3042/x"), StringConvertException);
  // Opening such a name gives null like other missing files, without passing the conversion error
  // on.
  EXPECT_EQ(Open(u"\u3042.bin", OpenModeRead), nullptr);
}

TEST_F(OSNative, EnumerationIsSortedWithoutDotEntries) {
  dir.Write("B.vek", "");
  dir.Write("a.vek", "");
  Recorder r;
  EXPECT_EQ(fs->EnumerateFiles(u"", &r), 4);
  // Case is ignored in the order, so "a.vek" comes before "B.vek"; the in-memory file system would
  // put them the other way round.
  EXPECT_EQ(r.seen, (std::vector<std::string>{"f:a.vek", "f:B.vek", "f:data100.bin", "d:save"}));
  Recorder sub;
  fs->EnumerateFiles(u"save/", &sub);
  EXPECT_EQ(sub.seen, (std::vector<std::string>{"f:q_savedata.dat"}));
  // The pattern added to the folder for the search is part of the path in the message.
  EXPECT_EQ(MessageOf<IOException>([&] { fs->EnumerateFiles(u"none/", &sub); }),
            "cause: cannot open directory '" + dir.path() + "/none/*.*'");
}

}  // namespace
