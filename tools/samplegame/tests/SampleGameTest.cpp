// The staged sample game: every picture the game loads from "system.vek" is
// there, a PNG large enough for every rectangle the game takes from it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "OpcodeTable.h"
#include "ScenarioTransform.h"

#include "vek/VEKFileSystem.h"
#include "zorva/FileSystem.h"
#include "zorva/OSNativeFileSystem.h"
#include "zorva/TmpFileSystem.h"

namespace {

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

uint32_t LittleEndian(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

uint32_t BigEndian(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

class SampleGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Zorva::FileSystem& fs = Zorva::FileSystem::Instance();
    root_ = new Zorva::TmpFileSystemInstance;
    fs.Mount(u"/", root_);
    boot_ = new Zorva::OSNativeFileSystemInstance(Wide(SAMPLEGAME_GAME_DIR));
    fs.Mount(u"/boot", boot_);
    archive_ = std::make_unique<vek::VEKFileSystem>(u"system.vek");
    archive_->Open(u"/boot/system.vek");
  }
  void TearDown() override {
    archive_.reset();
    Zorva::FileSystem& fs = Zorva::FileSystem::Instance();
    // Unmounted file systems go back to the caller.
    fs.Unmount(u"/boot");
    delete boot_;
    fs.Unmount(u"/");
    delete root_;
  }
  Zorva::FileSystemInstance* root_ = nullptr;
  Zorva::FileSystemInstance* boot_ = nullptr;
  std::unique_ptr<vek::VEKFileSystem> archive_;
};

TEST_F(SampleGameTest, SystemPicturesCoverEveryRectangleTakenFromThem) {
  struct Picture {
    const char* name;
    uint32_t width;   // the rightmost edge the game reads
    uint32_t height;  // the lowest edge the game reads
  };
  const Picture pictures[] = {
      {"asExit.png", 1, 1},          // centred whole
      {"asExit_p.png", 232, 38},     // two 116 x 38 buttons
      {"window.png", 800, 164},      // at (0, 436) to the frame's bottom
      {"name_win.png", 1, 1},        // whole, at (0, 390)
      {"name.png", 159, 8 * 32 - 2}, // plates 159 x 30 every 32 rows
      {"win_menu.png", 629 + 29, 23 + 18},  // button 12 at 653 - 24; lit row 23
      {"time_base.png", 152, 158 + 23},
      {"time_zone.png", 168, 58},
      {"day.png", 112, 19},
      {"place.png", 159, 23},
      {"tel_base.png", 259, 494},
      {"Tel_Parts.png", 38, 28},
      {"mail000.png", 229, 253},
      {"click_wait.png", 105, 35},
      {"select_p.png", 242, 511},    // three panels and the sparkle at y 500
      {"t_icon_cg.png", 838, 512},   // the effect sprites' pieces
  };
  for (const Picture& p : pictures) {
    std::unique_ptr<Zorva::StreamInstance> stream(
        archive_->OpenStreamInstance(Wide(p.name), Zorva::OpenModeRead));
    ASSERT_NE(stream, nullptr) << p.name;
    unsigned char head[24] = {};
    ASSERT_EQ(stream->Read(head, sizeof head), sizeof head) << p.name;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(head) + 1, 3), "PNG") << p.name;
    EXPECT_GE(BigEndian(head + 16), p.width) << p.name;
    EXPECT_GE(BigEndian(head + 20), p.height) << p.name;
  }
  // The quit dialog is centred on the 800 x 600 frame with its buttons at
  // (275, 304) and (427, 304): that fixes its size.
  std::unique_ptr<Zorva::StreamInstance> dialog(
      archive_->OpenStreamInstance(u"asExit.png", Zorva::OpenModeRead));
  unsigned char head[24] = {};
  dialog->Read(head, sizeof head);
  EXPECT_EQ(BigEndian(head + 16), 380u);
  EXPECT_EQ(BigEndian(head + 20), 200u);
}

// The scene's pictures: backgrounds of the frame's size (the panned one
// twice as large) and characters of their own sizes (one of an odd width,
// which the scene centres by half its width), each with an alpha channel.
TEST_F(SampleGameTest, SceneBackgroundsAndCharactersHaveTheirSizes) {
  const struct {
    const char* archive;
    const char* name;
    uint32_t width, height;
  } pictures[] = {
      {"bgimage", "bg01a.png", 800, 600},   {"bgimage", "BG07b.png", 800, 600}, {"bgimage", "room.png", 800, 600},
      {"bgimage", "ev01a.png", 800, 600},   {"bgimage", "ev02a.png", 1600, 1200},
      {"fgimage", "ch01a.png", 301, 560},   {"fgimage", "ch02a.png", 240, 500}, {"fgimage", "ch03a.png", 260, 520},
  };
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.name);
    vek::VEKFileSystem archive(Wide(std::string(p.archive) + ".vek"));
    archive.Open(Wide(std::string("/boot/") + p.archive + ".vek"));
    std::unique_ptr<Zorva::StreamInstance> stream(archive.OpenStreamInstance(Wide(p.name), Zorva::OpenModeRead));
    ASSERT_NE(stream, nullptr);
    unsigned char head[26] = {};
    ASSERT_EQ(stream->Read(head, sizeof head), sizeof head);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(head) + 1, 3), "PNG");
    EXPECT_EQ(BigEndian(head + 16), p.width);
    EXPECT_EQ(BigEndian(head + 20), p.height);
    EXPECT_EQ(head[25], 6) << "RGBA";
  }
  // The place strip: a row of 23 for each of the 32 places.
  std::unique_ptr<Zorva::StreamInstance> places(archive_->OpenStreamInstance(u"place.png", Zorva::OpenModeRead));
  ASSERT_NE(places, nullptr);
  unsigned char head[24] = {};
  ASSERT_EQ(places->Read(head, sizeof head), sizeof head);
  EXPECT_EQ(BigEndian(head + 20), 32u * 23u);
}

// The sample's scenarios as the loader sees them: every command is in the
// opcode table with its own L and its text inside the file, every jump lands
// on a command of its file, "start.s" chains to a file that is there, and
// the story ends with OpEnd as the last command of the last file.
TEST_F(SampleGameTest, ScenariosAreWellFormedAndChainToTheirEnd) {
  vek::VEKFileSystem scripts(u"script.vek");
  scripts.Open(u"/boot/script.vek");
  auto load = [&](const std::string& name) {
    std::vector<uint8_t> bytes;
    std::unique_ptr<Zorva::StreamInstance> stream(
        scripts.OpenStreamInstance(Wide(name), Zorva::OpenModeRead));
    if (!stream) return bytes;
    bytes.resize(static_cast<size_t>(stream->GetSize()));
    if (stream->Read(bytes.data(), bytes.size()) != bytes.size()) bytes.clear();
    DecodeScenarioBytes(bytes.data(), bytes.size());
    return bytes;
  };
  std::string name = "start.s";
  std::set<std::string> seen;
  uint8_t lastOpcode = 0;
  while (!name.empty()) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(seen.insert(name).second) << "the chain loops";
    const std::vector<uint8_t> file = load(name);
    ASSERT_FALSE(file.empty());
    std::set<uint32_t> starts;
    std::vector<uint32_t> targets;
    std::string next;
    size_t at = 0;
    while (at < file.size()) {
      ASSERT_LE(at + 4, file.size());
      const uint8_t* c = file.data() + at;
      const OpcodeInfo* info = FindOpcode(c[0]);
      ASSERT_NE(info, nullptr) << "opcode " << int{c[0]} << " at " << at;
      ASSERT_EQ(c[1], CommandLength(*info)) << "at " << at;
      ASSERT_LE(at + c[1], file.size());
      size_t text = 0;
      switch (info->text) {
        case TextOperand::A: text = c[2]; break;
        case TextOperand::B: text = c[3]; break;
        case TextOperand::D1High: text = c[7]; break;
        case TextOperand::D2Low: text = c[8]; break;
        case TextOperand::None: break;
      }
      ASSERT_LE(at + c[1] + text, file.size()) << "text past the end at " << at;
      starts.insert(static_cast<uint32_t>(at));
      if (c[0] >= 6 && c[0] <= 11) targets.push_back(LittleEndian(c + 12));
      if (c[0] == 13 || c[0] == 59) targets.push_back(LittleEndian(c + 4));
      if (c[0] == 2) next.assign(reinterpret_cast<const char*>(c + c[1]), text);
      lastOpcode = c[0];
      at += c[1] + text;
    }
    for (uint32_t target : targets) EXPECT_TRUE(starts.count(target)) << "jump to " << target;
    name = next;
  }
  EXPECT_EQ(seen.size(), 3u);  // start.s, scene.s, chapter2.s
  EXPECT_EQ(lastOpcode, 1);  // OpEnd
}

}  // namespace
