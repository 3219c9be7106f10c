// Base classes, exceptions and the narrowing of their texts.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "zorva/Exceptions.h"
#include "zorva/FileSystemInstance.h"

using namespace zorva_test;

namespace {

struct PlainStream : Zorva::StreamInstance {};
struct PlainFileSystem : Zorva::FileSystemInstance {};

TEST(BaseClasses, AnObjectThatOverridesNothingAnswersNothing) {
  PlainStream s;
  char buffer[4] = {1, 2, 3, 4};
  EXPECT_FALSE(s.Seek(0, 0));
  EXPECT_EQ(s.Tell(), 0);
  EXPECT_EQ(s.Read(buffer, 4), 0u);
  EXPECT_EQ(s.Write(buffer, 4), 0u);
  EXPECT_EQ(s.GetSize(), 0);
  EXPECT_TRUE(s.name.empty());

  PlainFileSystem fs;
  Recorder r;
  EXPECT_EQ(fs.EnumerateFiles(u"", &r), 0);
  EXPECT_TRUE(r.seen.empty());
  EXPECT_FALSE(fs.IsFile(u"a"));
  EXPECT_FALSE(fs.IsDirectory(u""));
  EXPECT_NO_THROW(fs.MakeDirectory(u"a"));
  EXPECT_NO_THROW(fs.DeleteDirectory(u"a", true));
  EXPECT_NO_THROW(fs.DeleteFileEntry(u"a"));
  EXPECT_EQ(fs.GetFileInfo(u"a"), nullptr);
  EXPECT_EQ(fs.OpenStreamInstance(u"a", Zorva::OpenModeRead), nullptr);
}

TEST(Exceptions, MessagesAndBaseClasses) {
  IOException io("no such file or directory");
  EXPECT_STREQ(io.what(), "cause: no such file or directory");
  EXPECT_NE(dynamic_cast<const std::runtime_error*>(&io), nullptr);

  StringConvertException sc;
  EXPECT_STREQ(sc.what(), "codecvt error");
  EXPECT_NE(dynamic_cast<const std::runtime_error*>(&sc), nullptr);

  InaccessibleResourceException ir("the resource is not accessible");
  EXPECT_STREQ(ir.what(), "cause: the resource is not accessible");
  EXPECT_NE(dynamic_cast<const std::domain_error*>(&ir), nullptr);

  Zorva::FileSystemException fe("could not find the root filesystem");
  EXPECT_STREQ(fe.what(), "cause: could not find the root filesystem");
  EXPECT_NE(dynamic_cast<const std::domain_error*>(&fe), nullptr);

  IOException copy = io;  // copyable, thrown by value
  EXPECT_STREQ(copy.what(), io.what());
}

TEST(Exceptions, ThrowHelpersConvertWideText) {
  EXPECT_EQ(MessageOf<IOException>([] { Zorva::ThrowIOException(u"disk \u00e9"); }), "cause: disk \xe9");
  EXPECT_EQ(MessageOf<IOException>([] { Zorva::ThrowIOExceptionNarrow("insufficient memory"); }),
            "cause: insufficient memory");
  EXPECT_EQ(MessageOf<InaccessibleResourceException>(
                [] { Zorva::ThrowInaccessibleResourceException("the resource is not accessible"); }),
            "cause: the resource is not accessible");
  EXPECT_EQ(MessageOf<Zorva::FileSystemException>([] { Zorva::ThrowFileSystemException(u"x"); }), "cause: x");
}

TEST(Exceptions, TextOutsideLatin1ThrowsTheConversionErrorInstead) {
  EXPECT_THROW(Zorva::ToNarrowString(u"a\u3042"), StringConvertException);
  EXPECT_THROW(Zorva::ThrowIOException(u"\u3042.png"), StringConvertException);
  EXPECT_THROW(Zorva::ThrowFileSystemException(u"\u3042"), StringConvertException);
}

TEST(ToNarrowString, Cases) {
  // Every value U+0000-U+00FF maps to the byte of the same value, across
  // several 256-character pieces.
  std::u16string all;
  std::string expected;
  for (int round = 0; round < 3; ++round) {
    for (int c = 0; c < 256; ++c) {
      all += static_cast<char16_t>(c);
      expected += static_cast<char>(c);
    }
  }
  all += u"tail";
  expected += "tail";
  EXPECT_EQ(Zorva::ToNarrowString(all), expected);
  EXPECT_EQ(Zorva::ToNarrowString(u""), "");
  EXPECT_THROW(Zorva::ToNarrowString(all + u"\u0100"), StringConvertException);
  EXPECT_THROW(Zorva::ToNarrowString(u"\xD83D\xDE00"), StringConvertException);  // surrogates
}

}  // namespace
