// The staged sample game: every picture the game loads from "system.vek" is
// there, a PNG large enough for every rectangle the game takes from it; the
// scenarios are well formed; every sound the game and its scenarios name is
// a decodable Ogg Vorbis file of a sensible length and level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <vorbis/vorbisfile.h>

#include "scenario/OpcodeTable.h"
#include "scenario/ScenarioTransform.h"
#include "scenario/SoundChannel.h"
#include "scene/CgTable.h"
#include "screens/ConfigScreen.h"
#include "screens/FrontEnd.h"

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
      {"name.png", 159, 15 * 32 - 2}, // 15 plates 159 x 30 every 32 rows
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
      {"topics_p.png", 1155, 210},   // ten cards, ten picked cards, the taken stamp, the dot
      {"map_base01.png", 800, 600},
      {"map_base02.png", 800, 600},
      {"map_p.png", 1000 + 17, 3 * 82},  // three rows of twelve icons, the dot at x 1000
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

// The interludes' pictures at the sizes the game draws them: the phone and
// its mails, the message image and its band, the eye-catch sheets (PNG),
// and the full-frame 24-bit bitmaps of the two eye-catch screens and the
// topic board. The same for the save and load screens and the quick
// dialogs: the two bases are bitmaps, their sheets, the slot numbers, the
// date's glyphs and the event pictures' samples PNG; the same for the
// start-up's logo and caution notice and the title's base (bitmaps) and
// button sheet (lit pictures at x 135, the marker at y 135, the locked
// extras button at y 162); and for the configuration screen (bitmap bases, a
// PNG sheet of 300 x 410 holding the sample buttons down to y 410) and the
// backlog (a translucent base, its 140 x 72 sheet with the lit voice icon at
// (112, 24)).
TEST_F(SampleGameTest, InterludePicturesHaveTheirSizes) {
  const struct {
    const char* name;
    bool bitmap;
    uint32_t width, height;
  } pictures[] = {
      {"tel_base.png", false, 259, 494},   {"mail000.png", false, 229, 253},
      {"mail001.png", false, 229, 253},    {"mail002.png", false, 229, 253},
      {"message000.png", false, 523, 114}, {"message_obi.png", false, 800, 168},
      {"eye_day.bmp", true, 800, 600},     {"eye_time.bmp", true, 800, 600},
      {"eye_line.png", false, 526, 254},   {"eye_day_p.png", false, 62, 82},
      {"eye_01.png", false, 430, 1104},    {"eye_time_p.png", false, 284, 296},
      {"topics.bmp", true, 800, 600},
      {"save_base.bmp", true, 800, 600},   {"load_base.bmp", true, 800, 600},
      {"q_save_base.png", false, 800, 600}, {"save_p.png", false, 544, 279},
      {"load_p.png", false, 544, 279},     {"q_save_p.png", false, 544, 174},
      {"q_load_p.png", false, 544, 174},   {"save_no.png", false, 1900, 92},
      {"number01.png", false, 214, 18},    {"save_sam.png", false, 1200, 1260},
      // The configuration screen, its voice page and the backlog.
      {"config_base.bmp", true, 800, 600}, {"voice_base.bmp", true, 800, 600},
      {"voice_base02.bmp", true, 800, 600}, {"config_p.png", false, 300, 410},
      {"backlog_base.png", false, 800, 600}, {"backlog_p.png", false, 140, 72},
      {"logo.bmp", true, 800, 600},        {"caution02.bmp", true, 800, 600},
      {"title_base.bmp", true, 800, 600},  {"title_p.png", false, 246, 189},
  };
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.name);
    std::unique_ptr<Zorva::StreamInstance> stream(archive_->OpenStreamInstance(Wide(p.name), Zorva::OpenModeRead));
    ASSERT_NE(stream, nullptr);
    unsigned char head[30] = {};
    ASSERT_EQ(stream->Read(head, sizeof head), sizeof head);
    if (p.bitmap) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(head), 2), "BM");
      EXPECT_EQ(LittleEndian(head + 18), p.width);
      EXPECT_EQ(LittleEndian(head + 22), p.height);  // bottom-up rows
      EXPECT_EQ(head[28], 24) << "bits per pixel";
    } else {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(head) + 1, 3), "PNG");
      EXPECT_EQ(BigEndian(head + 16), p.width);
      EXPECT_EQ(BigEndian(head + 20), p.height);
    }
  }
}

// The scene's pictures: backgrounds of the frame's size (the panned one
// twice as large) and characters of their own sizes (one of an odd width,
// which the scene centres by half its width), each with an alpha channel;
// the chat screen's bitmaps are opaque.
TEST_F(SampleGameTest, SceneBackgroundsAndCharactersHaveTheirSizes) {
  const struct {
    const char* archive;
    const char* name;
    uint32_t width, height;
  } pictures[] = {
      {"bgimage", "bg01a.png", 800, 600},   {"bgimage", "BG07b.png", 800, 600}, {"bgimage", "room.png", 800, 600},
      {"bgimage", "ev01a.png", 800, 600},   {"bgimage", "ev02a.png", 1600, 1200},
      {"fgimage", "ch01a.png", 301, 560},   {"fgimage", "ch02a.png", 240, 500}, {"fgimage", "ch03a.png", 260, 520},
      // The chat screen: its page, the fourteen 59 x 72 poster icons and the side panels.
      {"bgimage", "chat.bmp", 800, 600},    {"fgimage", "handlename.bmp", 826, 72},
      {"fgimage", "news001.bmp", 188, 150}, {"fgimage", "tpic001.bmp", 188, 131},
      {"fgimage", "pub001.bmp", 188, 200},  {"fgimage", "pub004.bmp", 188, 200}, {"fgimage", "pub007.bmp", 188, 200},
      {"fgimage", "comment001.png", 401, 112},
  };
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.name);
    vek::VEKFileSystem archive(Wide(std::string(p.archive) + ".vek"));
    archive.Open(Wide(std::string("/boot/") + p.archive + ".vek"));
    std::unique_ptr<Zorva::StreamInstance> stream(archive.OpenStreamInstance(Wide(p.name), Zorva::OpenModeRead));
    ASSERT_NE(stream, nullptr);
    unsigned char head[30] = {};
    ASSERT_EQ(stream->Read(head, sizeof head), sizeof head);
    if (std::string(p.name).ends_with(".bmp")) {  // opaque 24-bit bitmaps
      EXPECT_EQ(std::string(reinterpret_cast<char*>(head), 2), "BM");
      EXPECT_EQ(LittleEndian(head + 18), p.width);
      EXPECT_EQ(LittleEndian(head + 22), p.height);
      EXPECT_EQ(head[28], 24) << "bits per pixel";
    } else {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(head) + 1, 3), "PNG");
      EXPECT_EQ(BigEndian(head + 16), p.width);
      EXPECT_EQ(BigEndian(head + 20), p.height);
      EXPECT_EQ(head[25], 6) << "RGBA";
    }
  }
  // The place strip: a row of 23 for each of the 32 places.
  std::unique_ptr<Zorva::StreamInstance> places(archive_->OpenStreamInstance(u"place.png", Zorva::OpenModeRead));
  ASSERT_NE(places, nullptr);
  unsigned char head[24] = {};
  ASSERT_EQ(places->Read(head, sizeof head), sizeof head);
  EXPECT_EQ(BigEndian(head + 20), 32u * 23u);
}

// The CG gallery: its bases (bitmaps of the frame's size), its sheet and a
// thumbnail picture of 600 x 180 for every page of every category; every
// picture the gallery table names is in the game under its folder, one of
// them wider than the frame and one taller.
TEST_F(SampleGameTest, GalleryPicturesAndEveryPictureTheGalleryNamesAreInTheGame) {
  struct Picture {
    std::string archive, name;
    uint32_t width, height;  // 0: any size
  };
  std::vector<Picture> pictures = {
      {"system", "cg_base01.bmp", 800, 600},   {"system", "cg_base02.bmp", 800, 600},
      {"system", "cg_base03.bmp", 800, 600},   {"system", "cg_base04-1.bmp", 800, 600},
      {"system", "cg_base04-2.bmp", 800, 600}, {"system", "cg_base05.bmp", 800, 600},
      {"system", "view_cg_p.png", 480, 256},   {"bgimage", "ev03a.png", 1200, 600},
      {"bgimage", "ev04a.png", 800, 900},
  };
  for (int c = 0; c < kCgCategories; ++c) {
    for (int page = 1; page <= CgPageCount(c); ++page) {
      char name[32];
      std::snprintf(name, sizeof name, "cg_%02d_%02d.png", c + 1, page);
      pictures.push_back({"system", name, 600, 180});
    }
  }
  for (int i = 0; i < kCgTableSize; ++i)
    pictures.push_back({kCgTable[i].folder == CgFolder::Background ? "bgimage" : "fgimage", kCgTable[i].name, 0, 0});
  for (const Picture& p : pictures) {
    SCOPED_TRACE(p.archive + "/" + p.name);
    vek::VEKFileSystem archive(Wide(p.archive + ".vek"));
    archive.Open(Wide("/boot/" + p.archive + ".vek"));
    std::unique_ptr<Zorva::StreamInstance> stream(archive.OpenStreamInstance(Wide(p.name), Zorva::OpenModeRead));
    ASSERT_NE(stream, nullptr);
    unsigned char head[30] = {};
    ASSERT_EQ(stream->Read(head, sizeof head), sizeof head);
    if (p.width == 0) continue;
    if (p.name.ends_with(".bmp")) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(head), 2), "BM");
      EXPECT_EQ(LittleEndian(head + 18), p.width);
      EXPECT_EQ(LittleEndian(head + 22), p.height);
    } else {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(head) + 1, 3), "PNG");
      EXPECT_EQ(BigEndian(head + 16), p.width);
      EXPECT_EQ(BigEndian(head + 20), p.height);
    }
  }
}

// The sample's scenarios as the loader sees them: every command is in the
// opcode table with its own L and its text inside the file, every jump lands
// on a command of its file, each chain goes to a file that is there, and
// ends with OpEnd as the last command of its last file: the story's from
// "start.s", and each replayable scene's, which chains nowhere.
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
  // Walks the chain from `first`: the files it went through and the opcode
  // of its last command.
  auto walk = [&](std::string name, size_t* files, uint8_t* lastOpcode) {
    std::set<std::string> seen;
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
        *lastOpcode = c[0];
        at += c[1] + text;
      }
      for (uint32_t target : targets) EXPECT_TRUE(starts.count(target)) << "jump to " << target;
      name = next;
    }
    *files = seen.size();
  };
  const struct {
    const char* first;
    size_t files;
  } chains[] = {
      {"start.s", 6},  // start.s, scene.s, messages.s, effects.s, flow.s, chapter2.s
      {"k01h.s", 1},   {"m01h.s", 1}, {"r01h.s", 1}, {"t01h.s", 1},
  };
  for (const auto& chain : chains) {
    SCOPED_TRACE(chain.first);
    size_t files = 0;
    uint8_t lastOpcode = 0;
    ASSERT_NO_FATAL_FAILURE(walk(chain.first, &files, &lastOpcode));
    EXPECT_EQ(files, chain.files);
    EXPECT_EQ(lastOpcode, 1);  // OpEnd
  }
}

// Each archive holds exactly the files its folder's recipes make, however
// the build folder was used before.
TEST_F(SampleGameTest, ArchivesHoldExactlyWhatTheRecipesMake) {
  struct Names : Zorva::FileSystemIterationCallback {
    std::set<std::string> files;
    void OnFile(const std::u16string& name) override { files.insert(std::string(name.begin(), name.end())); }
    void OnDirectory(const std::u16string&) override {}
  };
  std::map<std::string, std::set<std::string>> expected;  // folder -> names
  const std::string packed = SAMPLEGAME_PACKED;
  for (size_t start = 0; start < packed.size();) {
    size_t end = packed.find(',', start);
    if (end == std::string::npos) end = packed.size();
    const std::string entry = packed.substr(start, end - start);
    const size_t slash = entry.find('/');
    ASSERT_NE(slash, std::string::npos) << entry;
    expected[entry.substr(0, slash)].insert(entry.substr(slash + 1));
    start = end + 1;
  }
  for (const char* folder : {"system", "script", "bgm", "se", "voice"}) {
    SCOPED_TRACE(folder);
    ASSERT_TRUE(expected.count(folder));
    vek::VEKFileSystem archive(Wide(std::string(folder) + ".vek"));
    archive.Open(Wide("/boot/" + std::string(folder) + ".vek"));
    Names names;
    archive.EnumerateFiles(u"", &names);
    EXPECT_EQ(names.files, expected[folder]);
  }
}

// ---- Sounds ----

// The commands of the scenario chain from "start.s", decoded: the opcode and
// the command's text. Stops at the first command that does not fit (the
// test above reports those).
struct SoundCommand {
  uint8_t opcode;
  std::string text;
};

std::vector<SoundCommand> ScenarioCommands(vek::VEKFileSystem& scripts) {
  std::vector<SoundCommand> commands;
  std::set<std::string> seen;
  std::string name = "start.s";
  while (!name.empty() && seen.insert(name).second) {
    std::unique_ptr<Zorva::StreamInstance> stream(scripts.OpenStreamInstance(Wide(name), Zorva::OpenModeRead));
    if (!stream) break;
    std::vector<uint8_t> file(static_cast<size_t>(stream->GetSize()));
    if (stream->Read(file.data(), file.size()) != file.size()) break;
    DecodeScenarioBytes(file.data(), file.size());
    name.clear();
    for (size_t at = 0; at + 4 <= file.size();) {
      const uint8_t* c = file.data() + at;
      const OpcodeInfo* info = FindOpcode(c[0]);
      if (info == nullptr || c[1] < 4 || at + c[1] > file.size()) break;
      size_t text = 0;
      switch (info->text) {
        case TextOperand::A: text = c[2]; break;
        case TextOperand::B: text = c[3]; break;
        case TextOperand::D1High: text = c[1] >= 8 ? c[7] : 0; break;
        case TextOperand::D2Low: text = c[1] >= 12 ? c[8] : 0; break;
        case TextOperand::None: break;
      }
      if (at + c[1] + text > file.size()) break;
      commands.push_back({c[0], std::string(reinterpret_cast<const char*>(c + c[1]), text)});
      if (c[0] == 2) name = commands.back().text;
      at += c[1] + text;
    }
  }
  return commands;
}

// What a decoded sound holds.
struct Decoded {
  std::string error;  // empty when the file decoded to its end
  int channels = 0;
  long rate = 0;
  double seconds = 0;
  int peak = 0;  // largest absolute 16-bit sample
};

struct MemoryFile {
  const std::vector<uint8_t>* bytes;
  size_t position = 0;
};

size_t MemoryRead(void* out, size_t size, size_t count, void* source) {
  auto* file = static_cast<MemoryFile*>(source);
  const size_t wanted = size * count;
  const size_t got = std::min(wanted, file->bytes->size() - file->position);
  if (got > 0) std::memcpy(out, file->bytes->data() + file->position, got);
  file->position += got;
  return size == 0 ? 0 : got / size;
}

Decoded Decode(const std::vector<uint8_t>& bytes) {
  Decoded result;
  MemoryFile file{&bytes};
  ov_callbacks callbacks{&MemoryRead, nullptr, nullptr, nullptr};
  OggVorbis_File vf;
  if (ov_open_callbacks(&file, &vf, nullptr, 0, callbacks) != 0) {
    result.error = "not an Ogg Vorbis stream";
    return result;
  }
  const vorbis_info* info = ov_info(&vf, -1);
  result.channels = info->channels;
  result.rate = info->rate;
  int64_t frames = 0;
  std::vector<char> pcm(8192);
  int section = 0;
  for (;;) {
    const long got = ov_read(&vf, pcm.data(), int(pcm.size()), 0, 2, 1, &section);
    if (got == 0) break;
    if (got < 0) {
      result.error = "decoding failed (" + std::to_string(got) + ")";
      break;
    }
    const auto* samples = reinterpret_cast<const int16_t*>(pcm.data());
    for (long i = 0; i < got / 2; ++i) result.peak = std::max(result.peak, std::abs(int{samples[i]}));
    frames += got / 2 / std::max(1, result.channels);
  }
  ov_clear(&vf);
  if (result.rate > 0) result.seconds = double(frames) / double(result.rate);
  return result;
}

// Every sound the game names: the music room's tracks, the title's and the
// scene replay's "BGM12" in the letter case the game asks for it, the
// title's greetings and farewells, the button sounds, the save, load and
// configuration screens' voices, the voice page's samples, a voice
// of each speaker group, and whatever the sample's scenarios play; each one
// is found in its folder's archive and decodes to a mono 22.05 kHz sound of
// its kind's length, neither silent nor clipped.
TEST_F(SampleGameTest, EverySoundTheGameNamesDecodes) {
  struct Kind {
    const char* folder;
    double shortest, longest;  // seconds
  };
  const std::map<std::string, Kind> kinds = {
      {"bgm", {"bgm", 4.0, 30.0}}, {"se", {"se", 0.03, 6.0}}, {"voice", {"voice", 0.3, 3.0}}};
  std::map<std::string, std::set<std::string>> wanted;  // folder -> names
  for (const char* track : MusicTrackTable) wanted["bgm"].insert(track);
  wanted["bgm"].insert("BGM12");
  wanted["se"].insert("click");
  wanted["se"].insert("sys_a002");  // the message window's buttons
  for (const char* name : {"se102", "se01"}) wanted["se"].insert(name);  // the choice screen's hover and click
  wanted["se"].insert("sys_c001");  // the screens' cancel and back button
  for (const char* name : TitleGreetingVoices) wanted["se"].insert(name);
  for (const char* name : FarewellVoices) wanted["se"].insert(name);
  // The save and load screens' greetings and the line after a save.
  for (const char* name : {"sva0001", "sva0002", "sva0003", "svb0001", "svb0002", "svb0003", "lda0001", "lda0002", "lda0003"})
    wanted["se"].insert(name);
  for (const char* prefix : SpeakerGroupPrefixes) wanted["voice"].insert(std::string(prefix) + "0001");
  // The configuration screen's greetings and the voice page's samples.
  for (const char* name : {"cfa0001", "cfa0002", "cfa0003"}) wanted["se"].insert(name);
  for (const char* name : VoiceSampleTable) wanted["voice"].insert(name);

  vek::VEKFileSystem scripts(u"script.vek");
  scripts.Open(u"/boot/script.vek");
  const std::vector<SoundCommand> commands = ScenarioCommands(scripts);
  ASSERT_FALSE(commands.empty());
  for (const SoundCommand& command : commands) {
    switch (command.opcode) {
      case 34: case 37: wanted["bgm"].insert(command.text); break;   // music
      case 39: wanted["voice"].insert(command.text); break;          // voice
      case 40: case 45: wanted["se"].insert(command.text); break;    // effects
      default: break;
    }
  }

  for (const auto& [folder, names] : wanted) {
    const Kind& kind = kinds.at(folder);
    vek::VEKFileSystem archive(Wide(folder + ".vek"));
    archive.Open(Wide("/boot/" + folder + ".vek"));
    for (const std::string& name : names) {
      SCOPED_TRACE(folder + "/" + name + ".ogg");
      std::unique_ptr<Zorva::StreamInstance> stream(
          archive.OpenStreamInstance(Wide(name + ".ogg"), Zorva::OpenModeRead));
      if (!stream) {
        ADD_FAILURE() << "missing";
        continue;
      }
      std::vector<uint8_t> bytes(static_cast<size_t>(stream->GetSize()));
      EXPECT_EQ(stream->Read(bytes.data(), bytes.size()), bytes.size());
      const Decoded sound = Decode(bytes);
      EXPECT_EQ(sound.error, "");
      EXPECT_EQ(sound.channels, 1);
      EXPECT_EQ(sound.rate, 22050);
      EXPECT_GE(sound.seconds, kind.shortest);
      EXPECT_LE(sound.seconds, kind.longest);
      EXPECT_GT(sound.peak, 32767 / 8) << "nearly silent";
      EXPECT_LT(sound.peak, 32767) << "clipped";
    }
  }
}

// The decoder the check above relies on refuses what is not Ogg Vorbis and
// reports a stream cut short.
TEST(SampleGameDecodeTest, RejectsWhatIsNotASound) {
  EXPECT_NE(Decode({}).error, "");
  EXPECT_NE(Decode(std::vector<uint8_t>(4096, 0x4F)).error, "");
}

// The opening movie lies in the game folder itself (scenario command 177
// plays "op.mpg"): an MPEG-1 system stream whose video is 800 x 600.
TEST_F(SampleGameTest, TheOpeningMovieIsAnMpegSystemStreamOfTheFramesSize) {
  std::unique_ptr<Zorva::StreamInstance> stream(boot_->OpenStreamInstance(u"op.mpg", Zorva::OpenModeRead));
  ASSERT_NE(stream, nullptr);
  std::vector<unsigned char> bytes(64 * 1024);
  bytes.resize(stream->Read(bytes.data(), uint32_t(bytes.size())));
  ASSERT_GE(bytes.size(), 4096u);
  EXPECT_EQ(BigEndian(bytes.data()), 0x000001BAu) << "a pack header first";
  const unsigned char sequence[4] = {0, 0, 1, 0xB3};
  const auto header = std::search(bytes.begin(), bytes.end(), sequence, sequence + 4);
  ASSERT_LT(header + 7, bytes.end()) << "a video sequence header";
  const uint32_t width = (uint32_t(header[4]) << 4) | (header[5] >> 4);
  const uint32_t height = ((uint32_t(header[5]) & 0x0F) << 8) | header[6];
  EXPECT_EQ(width, 800u);
  EXPECT_EQ(height, 600u);
  const unsigned char audio[4] = {0, 0, 1, 0xC0};
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), audio, audio + 4), bytes.end()) << "an audio stream";
}

}  // namespace
