#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include <testsupport/GdiplusEnvironment.h>
#include <testsupport/Layers.h>
#include <testsupport/TempFolder.h>
#include <velmoria/Layers.h>
#include <velmoria/Stream.h>

#include "builtin/DefaultLayer.h"
#include "VekWriter.h"
#include "stream/StreamHandles.h"
#include "zorva/StreamInstance.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;
using testsupport::LayerPtr;

// ---- archives --------------------------------------------------------------

struct Entry {
  std::u16string name;
  std::string data;
};

Bytes Archive(uint16_t version, const std::vector<Entry>& entries) {
  std::vector<vekpack::Entry> packed;
  for (const Entry& e : entries) packed.push_back({e.name, Bytes(e.data.begin(), e.data.end())});
  return vekpack::BuildArchive(packed, version);
}

Bytes ReadFile(const fs::path& path) { return testsupport::ReadWholeFile(path.string()); }

// ---- the game folder -------------------------------------------------------

// The game folder's path is longer than 260 characters, as it may be on a
// player's machine.
const std::string kGame = std::string(100, 'g') + "/" + std::string(100, 'a') + "/" + std::string(100, 'm') + "/e";

std::unique_ptr<testsupport::TempFolder> g_top;  // removed at the end
fs::path g_game;                                 // deep inside it

template <class Contents>
void WriteFile(const fs::path& path, const Contents& contents) {
  g_top->Write(path.lexically_relative(g_top->path()).string(), contents);
}

class GameFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    g_top = std::make_unique<testsupport::TempFolder>("stream-game");
    g_game = g_top->MakeFolder(kGame);
    const Bytes png = ReadFile(std::string(TEST_IMAGES) + "/alpha.png");
    WriteFile(g_game / "bg.vek", Archive(1, {{u"shared.txt", "from the archive"},
                                             {u"only.txt", "archive only"},
                                             {u"rose.png", std::string(png.begin(), png.end())}}));
    WriteFile(g_game / "v2.vek", Archive(2, {{u"secret.txt", std::string(3000, 'q') + "end"}, {u"empty", ""}}));
    WriteFile(g_game / "Fixed.VEK", Archive(3, {{u"Doc.txt", "fixed index"}}));
    WriteFile(g_game / "zero.vek", Archive(0, {{u"z.txt", "version zero"}}));
    WriteFile(g_game / "broken.vek", std::string("not an archive"));
    // An archive whose last entry reaches past its end.
    Bytes cut = Archive(1, {{u"good.txt", "kept"}, {u"long.txt", std::string(100, 'L')}});
    cut.resize(cut.size() - 10);
    WriteFile(g_game / "cut.vek", cut);
    // Stems that cannot be mounted, and two that differ only in case.
    WriteFile(g_game / ".vek", Archive(1, {{u"dot.txt", "x"}}));
    WriteFile(g_game / "..vek", Archive(1, {{u"dotdot.txt", "x"}}));
    WriteFile(g_game / "a\\b.vek", Archive(1, {{u"slash.txt", "x"}}));
    WriteFile(g_game / "Dup.vek", Archive(1, {{u"first.txt", "first"}}));
    WriteFile(g_game / "dup.vek", Archive(1, {{u"second.txt", "second"}}));
    // Loose files.
    WriteFile(g_game / "bg" / "shared.txt", std::string("from the folder"));
    WriteFile(g_game / "loose.txt", std::string("folder only"));
    WriteFile(g_game / "ten.bin", std::string("0123456789"));
    ASSERT_EQ(chdir(g_game.c_str()), 0);
    ASSERT_EQ(InitializeStream(), 1);
  }
  void TearDown() override { g_top.reset(); }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new GameFolder);

struct HandleCloser {
  void operator()(StreamHandle* h) const { CloseStream(h); }
};
using Handle = std::unique_ptr<StreamHandle, HandleCloser>;
Handle Open(const char16_t* path, int mode) { return Handle(OpenStream(path, mode)); }

std::string ReadAll(StreamHandle* h) {
  std::string s(size_t(h->GetSize(h)), '\0');
  s.resize(h->Read(h, s.data(), uint32_t(s.size())));
  return s;
}

// The whole content of `path` opened in `mode`; nothing when it cannot be
// opened.
std::optional<std::string> ContentOf(const char16_t* path, int mode = StreamRead) {
  Handle h = Open(path, mode);
  if (!h) return std::nullopt;
  return ReadAll(h.get());
}

TEST(StreamExports, ArchivesOfEveryIndexVersion) {
  struct Case {
    const char16_t* path;
    std::string content;
  } cases[] = {
      {u"bg/only.txt", "archive only"},                      // version 1, varint index
      {u"v2/secret.txt", std::string(3000, 'q') + "end"},    // version 2, scrambled
      {u"v2/empty", ""},
      {u"Fixed/doc.TXT", "fixed index"},                     // version 3, fixed index, any case
      {u"zero/z.txt", "version zero"},                       // version 0, fixed index
  };
  for (const Case& c : cases) {
    Handle h = Open(c.path, StreamRead);
    ASSERT_TRUE(h) << std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path));
    EXPECT_EQ(ReadAll(h.get()), c.content);
  }
  EXPECT_FALSE(Open(u"broken/anything", StreamRead));
}

TEST(StreamExports, AnEntryPastTheEndOfItsArchiveIsRefusedAlone) {
  EXPECT_EQ(ContentOf(u"cut/good.txt"), "kept");
  EXPECT_FALSE(Open(u"cut/long.txt", StreamRead));
}

TEST(StreamExports, ArchiveWinsForReadsAndFolderForWrites) {
  EXPECT_EQ(ContentOf(u"bg/shared.txt"), "from the archive");
  EXPECT_EQ(ContentOf(u"bg/shared.txt", StreamReadWrite), "from the folder");
  EXPECT_EQ(ContentOf(u"loose.txt"), "folder only");
  // Archive entries cannot be written through the folder modes.
  EXPECT_FALSE(Open(u"bg/only.txt", StreamReadWrite));
}

TEST(StreamExports, MissedReadCreatesNoFolders) {
  EXPECT_FALSE(Open(u"nowhere/deeper/x.txt", StreamRead));
  EXPECT_FALSE(Open(u"nowhere2/x.txt", StreamReadWrite));
  EXPECT_FALSE(Open(u"nowhere3/x.txt", 0));
  EXPECT_FALSE(fs::exists(g_game / "nowhere"));
  EXPECT_FALSE(fs::exists(g_game / "nowhere2"));
  EXPECT_FALSE(fs::exists(g_game / "nowhere3"));
}

TEST(StreamExports, WriteModeCreatesFolderAndEmptiesFile) {
  {
    Handle h = Open(u"save/x.dat", StreamWrite);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->Write(h.get(), "hello", 5), 5u);
    EXPECT_EQ(h->Read(h.get(), nullptr, 0), 0u);
    char c;
    EXPECT_EQ(h->Read(h.get(), &c, 1), 0u);  // write only
  }
  EXPECT_TRUE(fs::is_directory(g_game / "save"));
  EXPECT_EQ(ReadFile(g_game / "save" / "x.dat").size(), 5u);
  { Handle again = Open(u"save\\x.dat", StreamWrite); ASSERT_TRUE(again); }
  EXPECT_EQ(fs::file_size(g_game / "save" / "x.dat"), 0u);
}

TEST(StreamExports, AppendModeCreatesOrPositionsAtEnd) {
  Handle created = Open(u"log/new.txt", StreamReadWriteAppend);
  ASSERT_TRUE(created);
  EXPECT_EQ(created->Tell(created.get()), 0);
  EXPECT_TRUE(fs::exists(g_game / "log" / "new.txt"));
  Handle existing = Open(u"ten.bin", StreamReadWriteAppend);
  ASSERT_TRUE(existing);
  EXPECT_EQ(existing->Tell(existing.get()), 10);
}

TEST(StreamExports, ModesOutsideTheTable) {
  EXPECT_FALSE(Open(u"missing.bin", 0));
  EXPECT_FALSE(Open(u"missing.bin", 5));
  for (int mode : {0, 5}) {
    Handle h = Open(u"ten.bin", mode);
    ASSERT_TRUE(h) << mode;
    char buffer[4];
    EXPECT_EQ(h->Read(h.get(), buffer, 4), 0u);
    EXPECT_EQ(h->Write(h.get(), "x", 1), 0u);
  }
  EXPECT_EQ(ReadFile(g_game / "ten.bin").size(), 10u);
}

TEST(StreamExports, SeekTellAndSlots) {
  Handle h = Open(u"ten.bin", StreamRead);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->Seek(h.get(), 2, 0), 1);
  EXPECT_EQ(h->Seek(h.get(), 0, 3), 0);
  EXPECT_EQ(h->Tell(h.get()), 2);
  EXPECT_EQ(h->Seek(h.get(), -4, 2), 1);
  EXPECT_EQ(h->Tell(h.get()), 6);
  char c = 0;
  EXPECT_EQ(h->Read(h.get(), &c, 1), 1u);
  EXPECT_EQ(c, '6');
  EXPECT_EQ(h->GetName(h.get()), nullptr);
  EXPECT_EQ(h->Seek(nullptr, 0, 0), 0);
  EXPECT_EQ(h->Read(nullptr, &c, 1), 0u);
  EXPECT_EQ(h->GetSize(nullptr), 0);
  CloseStream(nullptr);
  StreamHandle noRelease{};
  CloseStream(&noRelease);
  EXPECT_EQ(OpenStream(nullptr, 1), nullptr);
}

TEST(StreamExports, PathsThatClimbOutOfTheGameFolderAreRefused) {
  for (const char16_t* path : {u"../escape.txt", u"save/../../escape.txt", u"..\\escape.txt",
                               u"a/b/../../../escape.txt"}) {
    for (int mode : {1, 2, 3, 4}) EXPECT_EQ(OpenStream(path, mode), nullptr) << mode;
  }
  EXPECT_FALSE(fs::exists(g_game.parent_path() / "escape.txt"));
  // Staying inside is fine, however the path is spelt.
  Handle inside = Open(u"save/../inside.txt", StreamWrite);
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->Write(inside.get(), "kept", 4), 4u);
  inside.reset();
  EXPECT_EQ(ReadFile(g_game / "inside.txt").size(), 4u);
}

TEST(StreamExports, AGameFolderPathLongerThan260CharactersIsMounted) {
  ASSERT_GT(g_game.native().size(), 300u);
  EXPECT_EQ(ContentOf(u"bg/only.txt"), "archive only");
  EXPECT_EQ(ContentOf(u"loose.txt"), "folder only");
}

// A stream whose every operation throws, as a failing stream of any file
// system may.
struct ThrowingStream : Zorva::StreamInstance {
  bool Seek(int64_t, int) override { throw std::runtime_error("seek"); }
  int64_t Tell() override { throw std::runtime_error("tell"); }
  uint32_t Read(void*, uint32_t) override { throw std::runtime_error("read"); }
  uint32_t Write(const void*, uint32_t) override { throw std::runtime_error("write"); }
  int64_t GetSize() override { throw std::runtime_error("size"); }
};

TEST(StreamExports, NothingThrownEscapesAnExport) {
  // Folders that cannot be made, because a file has the folder's name.
  for (int mode : {StreamRead, StreamWrite, StreamReadWrite, StreamReadWriteAppend}) {
    StreamHandle* h = nullptr;
    EXPECT_NO_THROW(h = OpenStream(u"ten.bin/x.dat", mode)) << mode;
    EXPECT_EQ(h, nullptr) << mode;
    EXPECT_NO_THROW(h = OpenStream(u"ten.bin/deeper/x.dat", mode)) << mode;
    EXPECT_EQ(h, nullptr) << mode;
  }
  EXPECT_EQ(ReadFile(g_game / "ten.bin").size(), 10u);

  // The slots of a handle whose stream throws give their failure values.
  Handle real = Open(u"ten.bin", StreamRead);
  ASSERT_TRUE(real);
  EngineStreamHandle failing{};
  static_cast<StreamHandle&>(failing) = *real;  // the same seven slots
  failing.refCount = 2;
  failing.stream = std::make_shared<ThrowingStream>();
  char buffer[4];
  EXPECT_EQ(failing.Seek(&failing, 1, 0), 0);
  EXPECT_EQ(failing.Tell(&failing), 0);
  EXPECT_EQ(failing.Read(&failing, buffer, 4), 0u);
  EXPECT_EQ(failing.Write(&failing, "x", 1), 0u);
  EXPECT_EQ(failing.GetSize(&failing), 0);
  EXPECT_EQ(failing.Release(&failing), 0);  // 2 -> 1: kept
  EXPECT_EQ(failing.Release(&failing), 1);

  // A handle made elsewhere whose Release throws.
  StreamHandle foreign{};
  foreign.Release = [](StreamHandle*) -> int { throw std::runtime_error("release"); };
  EXPECT_NO_THROW(CloseStream(&foreign));
}

TEST(StreamExports, BadArchiveStemsAreSkipped) {
  EXPECT_EQ(ContentOf(u"Dup/first.txt"), "first");
  EXPECT_FALSE(Open(u"dup/second.txt", StreamRead));  // the later twin is not mounted
  EXPECT_FALSE(Open(u"dot.txt", StreamRead));
  EXPECT_FALSE(Open(u"dotdot.txt", StreamRead));
  EXPECT_FALSE(Open(u"a/b/slash.txt", StreamRead));
}

TEST(StreamExports, SecondInitializeFailsAndKeepsTheMounts) {
  EXPECT_EQ(InitializeStream(), 0);
  EXPECT_EQ(ContentOf(u"bg/only.txt"), "archive only");
}

TEST(ImageFiles, LoadFallsBackToGdiplusWhateverTheCaseOfTheExtension) {
  LayerPtr layer(CreateDefaultLayer(0, 0, 1, 1));
  EXPECT_EQ(LoadImageLayer(layer.get(), u"bg/ROSE.PNG"), 1);
  EXPECT_EQ(layer->GetWidth(layer.get()), 70);
  EXPECT_EQ(layer->GetHeight(layer.get()), 46);
  EXPECT_EQ(LoadImageLayer(layer.get(), u"bg/missing.png"), 0);
  EXPECT_EQ(LoadImageLayer(layer.get(), u"loose.txt"), 0);
}

TEST(ImageFiles, SaveReplacesAtomicallyAndReportsFailure) {
  LayerPtr layer(CreateDefaultLayer(0, 0, 120, 90));
  ASSERT_EQ(SaveImageLayer(layer.get(), u"save/thumb.bmp"), 1);
  EXPECT_EQ(fs::file_size(g_game / "save" / "thumb.bmp"), 43254u);
  // A second save replaces the file; no temporary is left.
  layer->SetSize(layer.get(), 10, 10);
  ASSERT_EQ(SaveImageLayer(layer.get(), u"save/thumb.bmp"), 1);
  EXPECT_EQ(fs::file_size(g_game / "save" / "thumb.bmp"), 454u);
  EXPECT_FALSE(fs::exists(g_game / "save" / "thumb.bmp.tmp"));
  // The file can be read back through the streams and decoded.
  LayerPtr back(CreateDefaultLayer(0, 0, 1, 1));
  EXPECT_EQ(LoadImageLayer(back.get(), u"save/thumb.bmp"), 1);
  EXPECT_EQ(back->GetWidth(back.get()), 10);
  // A target that cannot be replaced (a folder of that name): failure
  // reported, nothing left behind.
  fs::create_directories(g_game / "save" / "taken.bmp" / "inner");
  EXPECT_EQ(SaveImageLayer(layer.get(), u"save/taken.bmp"), 0);
  EXPECT_FALSE(fs::exists(g_game / "save" / "taken.bmp.tmp"));
  EXPECT_TRUE(fs::is_directory(g_game / "save" / "taken.bmp"));
  // An image too large for the format: refused, the old file kept.
  layer->head.width = 40000;
  layer->head.height = 40000;
  EXPECT_EQ(SaveImageLayer(layer.get(), u"save/thumb.bmp"), 0);
  EXPECT_EQ(fs::file_size(g_game / "save" / "thumb.bmp"), 454u);
  layer->SetSize(layer.get(), 2, 2);
  EXPECT_EQ(SaveImageLayer(layer.get(), u"../outside.bmp"), 0);
  EXPECT_EQ(SaveImageLayer(layer.get(), u""), 0);
  EXPECT_EQ(SaveImageLayer(nullptr, u"x.bmp"), 0);
}

TEST(ImageFiles, SaveFindsAFolderSpeltInAnotherCaseAndReplacesTheFile) {
  fs::create_directories(g_game / "shots");
  WriteFile(g_game / "shots" / "shot.bmp", std::string("old contents"));
  LayerPtr layer(CreateDefaultLayer(0, 0, 3, 2));
  for (const char16_t* path : {u"Shots/shot.bmp", u"SHOTS/SHOT.BMP", u"shots\\Shot.bmp"}) {
    ASSERT_EQ(SaveImageLayer(layer.get(), path), 1);
    EXPECT_EQ(fs::file_size(g_game / "shots" / "shot.bmp"), 54u + 3 * 2 * 4);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(g_game / "shots")) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"shot.bmp"});  // no temporary, no second spelling
    EXPECT_FALSE(fs::exists(g_game / "Shots"));
  }
}

// Runs last: unmounts the archives.
TEST(StreamExportsShutdown, TerminateUnmountsArchivesOnce) {
  TerminateStream();
  EXPECT_EQ(ContentOf(u"bg/shared.txt"), "from the folder");
  EXPECT_FALSE(Open(u"bg/only.txt", StreamRead));
  TerminateStream();
  EXPECT_TRUE(Open(u"loose.txt", StreamRead));
}

}  // namespace
