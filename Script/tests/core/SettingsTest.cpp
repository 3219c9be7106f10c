// The settings block and "save/config.dat": defaults, the start-up load of
// good, short, long and hostile files, the byte-exact write, and a write that
// fails or is killed midway.
//
// The engine calls the load and the write use (OpenStream, CloseStream,
// GetWindowMode, SetWindowMode) are played by this file: the stream reads the
// real file in the test's game folder, handing out at most 1000 bytes a
// call, and the window mode is a value the test sets.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>
#include <winport/test_core.h>

#include "core/AtomicFile.h"
#include "core/Settings.h"
#include "core/SettingsWriter.h"
#include "velmoria/Display.h"
#include "velmoria/Stream.h"

namespace {

int FakeWindowMode = 0;
std::vector<unsigned> FakeWindowModeRequests;
int OpenStreams = 0;

struct FileStream : StreamHandle {
  std::vector<uint8_t> bytes;
  size_t position = 0;
};

uint32_t FileStreamRead(StreamHandle* handle, void* buffer, uint32_t size) {
  auto* stream = static_cast<FileStream*>(handle);
  size_t count = std::min<size_t>({size, 1000, stream->bytes.size() - stream->position});
  if (count == 0) return 0;
  std::memcpy(buffer, stream->bytes.data() + stream->position, count);
  stream->position += count;
  return uint32_t(count);
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// A write as the game makes it, waited for: true when the file holds the block.
bool SaveAndWait() { return SaveConfig() && FlushSettingsWrites(); }

std::vector<uint8_t> ImageOf(const SettingsBlock& block) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&block);
  return std::vector<uint8_t>(p, p + sizeof(block));
}

}  // namespace

// ---- Allocations made by each thread (this program's own operator new) ----
namespace {
thread_local long ThreadAllocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  ++ThreadAllocations;
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  throw std::bad_alloc();
}
// The blocks come from malloc above, which the compiler cannot see here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop

// ---- The engine calls the settings use ----
extern "C" int GetWindowMode() { return FakeWindowMode; }
extern "C" void SetWindowMode(unsigned mode) { FakeWindowModeRequests.push_back(mode); }
extern "C" StreamHandle* OpenStream(const WCHAR* path, int mode) {
  if (path == nullptr || mode != StreamRead) return nullptr;
  std::string narrow;
  for (const WCHAR* c = path; *c; ++c) narrow += char(*c);
  std::ifstream probe(narrow, std::ios::binary);
  if (!probe) return nullptr;
  auto* stream = new FileStream();
  *static_cast<StreamHandle*>(stream) = StreamHandle{};
  stream->Read = &FileStreamRead;
  stream->bytes = ReadWholeFile(narrow);
  ++OpenStreams;
  return stream;
}
extern "C" void CloseStream(StreamHandle* handle) {
  if (handle == nullptr) return;
  --OpenStreams;
  delete static_cast<FileStream*>(handle);
}

namespace {

constexpr char kFile[] = "save/config.dat";
constexpr char kTemporary[] = "save/config.dat.tmp";

// Each test runs in a fresh, empty game folder with a zeroed block.
class SettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    WinportTestReset();
    char pattern[] = "/tmp/settings-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    char* previous = getcwd(nullptr, 0);
    ASSERT_NE(previous, nullptr);
    previous_ = previous;
    free(previous);
    ASSERT_EQ(chdir(folder_.c_str()), 0);
    ResetConfig();  // a block that was never loaded or reset is never written
    std::memset(&Settings, 0, sizeof(Settings));
    FakeWindowMode = 0;
    FakeWindowModeRequests.clear();
    OpenStreams = 0;
    // The write makes the save folder; a successful write also forgets a
    // failure reported by an earlier test.
    ASSERT_TRUE(SaveAndWait());
    unlink(kFile);
    WinportTestClearMessageBoxes();
  }

  void TearDown() override {
    EXPECT_EQ(OpenStreams, 0) << "every stream opened was closed";
    EXPECT_EQ(chdir(previous_.c_str()), 0);
    std::string command = "rm -rf '" + folder_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }

  // A block with every configuration value off its default and marks set.
  static SettingsBlock Played() {
    SettingsBlock block{};
    block.voiceOff = 1;
    block.skipUnread = 1;
    block.textSpeed = 0;
    block.autoSpeed = 100;
    block.bgmVolume = 75;
    block.seVolume = 5;
    for (int i = 0; i < 5; ++i) block.voiceVolume[i] = 10 * i + 1;
    block.stopVoiceOnAdvance = 0;
    block.cursorGlide = 1;
    block.shortFades = 1;
    block.extraVariant = 3;
    block.replayUnlocked[3][29] = 1;
    block.flags[9] = 1;
    block.cgUnlocked[4][49][29] = 2;
    block.choiceSeen[127][2] = 1;
    block.readMarks[0] = 1;
    block.readMarks[65535] = 1;
    block.musicHeard[29] = 1;
    block.lastSavePage = 9;
    return block;
  }

  static void ExpectDefaults(const SettingsBlock& s) {
    EXPECT_EQ(s.fullScreen, 0);
    EXPECT_EQ(s.voiceOff, 0);
    EXPECT_EQ(s.skipUnread, 0);
    EXPECT_EQ(s.textSpeed, 50);
    EXPECT_EQ(s.autoSpeed, 50);
    EXPECT_EQ(s.bgmVolume, 30);
    EXPECT_EQ(s.seVolume, 50);
    for (int32_t volume : s.voiceVolume) EXPECT_EQ(volume, 50);
    EXPECT_EQ(s.stopVoiceOnAdvance, 1);
    EXPECT_EQ(s.shortFades, 0);
    EXPECT_EQ(s.extraVariant, 0);
    EXPECT_EQ(s.lastSavePage, 0);
  }

  std::string folder_;
  std::string previous_;
};

TEST_F(SettingsTest, FirstRunWithoutAFileUsesTheDefaultsAndEmptyMarks) {
  ASSERT_FALSE(Exists(kFile));
  LoadConfig();
  ExpectDefaults(Settings);
  EXPECT_EQ(Settings.cursorGlide, 0);
  SettingsBlock expected{};
  ResetConfig();
  std::memcpy(&expected, &Settings, sizeof(expected));
  std::memset(&Settings, 0xAB, sizeof(Settings));
  ResetConfig();
  // Every mark is zero again; only cursorGlide and the reserved byte at 3
  // keep what they held.
  EXPECT_EQ(Settings.cursorGlide, 0xAB);
  EXPECT_EQ(Settings.reserved0, 0xAB);
  Settings.cursorGlide = expected.cursorGlide;
  Settings.reserved0 = expected.reserved0;
  EXPECT_EQ(ImageOf(Settings), ImageOf(expected));
  EXPECT_TRUE(FakeWindowModeRequests.empty());
  EXPECT_TRUE(WinportTestMessageBoxes().empty());
}

TEST_F(SettingsTest, WriteIsTheRawBlockAndReadsBackByteForByte) {
  const SettingsBlock played = Played();
  Settings = played;
  ASSERT_TRUE(SaveAndWait());
  const std::vector<uint8_t> file = ReadWholeFile(kFile);
  ASSERT_EQ(file.size(), 73632u);
  EXPECT_EQ(file, ImageOf(played));
  // Fields land at their offsets, little-endian.
  EXPECT_EQ(file[0x0000C], 75);
  EXPECT_EQ(file[0x00029], 1);
  EXPECT_EQ(file[0x0002C + 3 * 30 + 29], 1);
  EXPECT_EQ(file[0x000AE + (4 * 50 + 49) * 30 + 29], 2);
  EXPECT_EQ(file[0x01DFA + 127 * 3 + 2], 1);
  EXPECT_EQ(file[0x01F7A + 65535], 1);
  EXPECT_EQ(file[0x11F98], 9);
  EXPECT_FALSE(Exists(kTemporary));

  std::memset(&Settings, 0, sizeof(Settings));
  LoadConfig();
  EXPECT_EQ(ImageOf(Settings), ImageOf(played));
  EXPECT_TRUE(WinportTestMessageBoxes().empty());
}

TEST_F(SettingsTest, TheWriteRecordsTheWindowModeAndTheNextStartAppliesIt) {
  struct Case {
    int modeAtWrite;       // window mode when the file is written
    int modeAtStart;       // window mode when the file is read
    uint8_t storedByte;
    std::vector<unsigned> requests;
  };
  const Case cases[] = {
      {1, 0, 1, {1}},  // quit in full screen: the next start enters it
      {0, 0, 0, {}},   // quit windowed: stays windowed
      {1, 1, 1, {}},   // already in full screen: left there, never toggled out
      {0, 1, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "write " << c.modeAtWrite << " start " << c.modeAtStart);
    Settings = Played();
    FakeWindowMode = c.modeAtWrite;
    ASSERT_TRUE(SaveAndWait());
    EXPECT_EQ(ReadWholeFile(kFile)[0], c.storedByte);
    FakeWindowMode = c.modeAtStart;
    FakeWindowModeRequests.clear();
    LoadConfig();
    EXPECT_EQ(Settings.fullScreen, c.storedByte);
    EXPECT_EQ(FakeWindowModeRequests, c.requests);
  }
}

// Files of any size and hostile values: what is in range is kept, the rest
// takes its default, and nothing reads or writes outside the block.
TEST_F(SettingsTest, ShortLongAndHostileFilesFallBackToTheDefaults) {
  const std::vector<uint8_t> good = ImageOf(Played());
  auto with = [&](size_t offset, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> file = good;
    std::copy(bytes.begin(), bytes.end(), file.begin() + offset);
    return file;
  };
  auto le32 = [](int32_t v) {
    uint32_t u = uint32_t(v);
    return std::vector<uint8_t>{uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    void (*check)(const SettingsBlock&, const SettingsBlock& played);
  };
  std::vector<uint8_t> longer = good;
  longer.insert(longer.end(), 4096, 0xEE);
  // Ends inside textSpeed: 0xFFFF from the file and the default's upper half.
  std::vector<uint8_t> half(good.begin(), good.begin() + 6);
  half[4] = half[5] = 0xFF;
  std::vector<uint8_t> upToMarks(good.begin(), good.begin() + 0x01F7A);
  const Case cases[] = {
      {"empty", {}, [](const SettingsBlock& s, const SettingsBlock&) { ExpectDefaults(s); }},
      {"ends inside a value", half,
       [](const SettingsBlock& s, const SettingsBlock&) {
         EXPECT_EQ(s.voiceOff, 1);
         EXPECT_EQ(s.textSpeed, 50) << "65535 is out of range";
         EXPECT_EQ(s.autoSpeed, 50);
         EXPECT_EQ(s.readMarks[0], 0);
       }},
      {"ends before the read marks", upToMarks,
       [](const SettingsBlock& s, const SettingsBlock& p) {
         EXPECT_EQ(s.bgmVolume, p.bgmVolume);
         EXPECT_EQ(s.choiceSeen[127][2], 1);
         EXPECT_EQ(s.readMarks[0], 0);
         EXPECT_EQ(s.readMarks[65535], 0);
         EXPECT_EQ(s.lastSavePage, 0);
       }},
      {"longer than the block", longer,
       [](const SettingsBlock& s, const SettingsBlock& p) {
         EXPECT_EQ(ImageOf(s), ImageOf(p));
       }},
      {"speeds and volumes out of range",
       with(0x4, [&] {
         std::vector<uint8_t> v;
         for (int32_t x : {-1, 101, INT_MIN, INT_MAX, 100, -50, 1000, 0, 200}) {
           auto b = le32(x);
           v.insert(v.end(), b.begin(), b.end());
         }
         return v;
       }()),
       [](const SettingsBlock& s, const SettingsBlock&) {
         EXPECT_EQ(s.textSpeed, 50);
         EXPECT_EQ(s.autoSpeed, 50);
         EXPECT_EQ(s.bgmVolume, 30);
         EXPECT_EQ(s.seVolume, 50);
         EXPECT_EQ(s.voiceVolume[0], 100);
         EXPECT_EQ(s.voiceVolume[1], 50);
         EXPECT_EQ(s.voiceVolume[2], 50);
         EXPECT_EQ(s.voiceVolume[3], 0);
         EXPECT_EQ(s.voiceVolume[4], 50);
       }},
      {"save page past the last", with(0x11F98, le32(10)),
       [](const SettingsBlock& s, const SettingsBlock&) { EXPECT_EQ(s.lastSavePage, 0); }},
      {"negative save page", with(0x11F98, le32(-1)),
       [](const SettingsBlock& s, const SettingsBlock&) { EXPECT_EQ(s.lastSavePage, 0); }},
      {"toggles not 0 or 1", with(0, {2, 255, 7}),
       [](const SettingsBlock& s, const SettingsBlock&) {
         EXPECT_EQ(s.fullScreen, 0);
         EXPECT_EQ(s.voiceOff, 0);
         EXPECT_EQ(s.skipUnread, 0);
       }},
      {"more toggles not 0 or 1", with(0x28, {9, 2, 128}),
       [](const SettingsBlock& s, const SettingsBlock&) {
         EXPECT_EQ(s.stopVoiceOnAdvance, 1);
         EXPECT_EQ(s.cursorGlide, 0);
         EXPECT_EQ(s.shortFades, 0);
       }},
  };
  const SettingsBlock played = Played();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWholeFile(kFile, c.file);
    std::memset(&Settings, 0x5A, sizeof(Settings));
    Settings.cursorGlide = 0;
    FakeWindowModeRequests.clear();
    LoadConfig();
    c.check(Settings, played);
    EXPECT_TRUE(FakeWindowModeRequests.empty());
  }
}

// A write that cannot be made keeps the old file, says so once, and says so
// again only after a write succeeded in between.
TEST_F(SettingsTest, AFailedWriteKeepsTheOldFileAndIsReportedOnce) {
  Settings = Played();
  ASSERT_TRUE(SaveAndWait());
  const std::vector<uint8_t> old = ReadWholeFile(kFile);

  // Something in the way of the temporary file.
  ASSERT_EQ(mkdir(kTemporary, 0755), 0);
  Settings.bgmVolume = 99;
  EXPECT_FALSE(SaveAndWait());
  EXPECT_FALSE(SaveAndWait());
  EXPECT_EQ(ReadWholeFile(kFile), old);
  auto boxes = WinportTestMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(u"save/config.dat"), std::u16string::npos);
  EXPECT_EQ(Settings.bgmVolume, 99) << "the block in memory is unchanged";

  ASSERT_EQ(rmdir(kTemporary), 0);
  EXPECT_TRUE(SaveAndWait());
  EXPECT_EQ(ReadWholeFile(kFile)[0x0000C], 99);
  ASSERT_EQ(mkdir(kTemporary, 0755), 0);
  EXPECT_FALSE(SaveAndWait());
  EXPECT_EQ(WinportTestMessageBoxes().size(), 2u);
}

// The disk fills up midway through the block: the short write is a failure,
// the old file stays whole and no temporary file is left.
TEST_F(SettingsTest, AShortWriteIsAFailureAndLeavesTheOldFile) {
  Settings = Played();
  ASSERT_TRUE(SaveAndWait());
  const std::vector<uint8_t> old = ReadWholeFile(kFile);
  Settings.seVolume = 1;

  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved_ok = SaveAndWait();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  ASSERT_EQ(sigaction(SIGXFSZ, &previous, nullptr), 0);

  EXPECT_FALSE(saved_ok);
  EXPECT_EQ(ReadWholeFile(kFile), old);
  EXPECT_FALSE(Exists(kTemporary));
  EXPECT_EQ(WinportTestMessageBoxes().size(), 1u);
}

// A process killed in the middle of the write leaves the old file whole;
// the next start reads it, and the next write replaces the leftover.
TEST_F(SettingsTest, AWriteKilledMidwayLeavesOneWholeFile) {
  Settings = Played();
  ASSERT_TRUE(SaveAndWait());
  const std::vector<uint8_t> old = ReadWholeFile(kFile);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The file-size limit kills the process once 4096 bytes are written.
    struct rlimit small;
    getrlimit(RLIMIT_FSIZE, &small);
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    signal(SIGXFSZ, SIG_DFL);
    Settings.textSpeed = 1;
    SaveAndWait();
    _exit(0);  // not reached when the limit works
  }
  int status = 0;
  pid_t done = 0;
  // Bounded: only catches a child that hangs.
  for (int i = 0; i < 3000 && done == 0; ++i) {
    done = waitpid(child, &status, WNOHANG);
    if (done == 0) usleep(10000);
  }
  if (done == 0) kill(child, SIGKILL), waitpid(child, &status, 0);
  ASSERT_EQ(done, child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);

  EXPECT_EQ(ReadWholeFile(kFile), old);
  std::memset(&Settings, 0, sizeof(Settings));
  LoadConfig();
  EXPECT_EQ(ImageOf(Settings), old);

  Settings.textSpeed = 2;
  EXPECT_TRUE(SaveAndWait());
  EXPECT_EQ(ReadWholeFile(kFile).size(), 73632u);
  EXPECT_EQ(ReadWholeFile(kFile)[4], 2);
  EXPECT_FALSE(Exists(kTemporary));
}

// A disk held up in the middle of a write, as a slow or network disk is:
// the writer thread stops before its rename until the test lets it go.
class HeldDisk {
 public:
  HeldDisk() {
    entered_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    release_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    writes_ = 0;
    AtomicFileBeforeRename = [] {
      ++writes_;
      SetEvent(entered_);
      WaitForSingleObject(release_, 60000);  // bounded: only catches a test that never lets go
    };
  }
  ~HeldDisk() {
    SetEvent(release_);
    FlushSettingsWrites();
    AtomicFileBeforeRename = nullptr;
    CloseHandle(entered_);
    CloseHandle(release_);
  }
  bool WaitForAWrite(DWORD ms = 60000) { return WaitForSingleObject(entered_, ms) == WAIT_OBJECT_0; }
  void Release() { SetEvent(release_); }
  static int writes() { return writes_; }

 private:
  static inline HANDLE entered_ = nullptr;
  static inline HANDLE release_ = nullptr;
  static inline std::atomic<int> writes_{0};
};

// The caller never waits for the disk: the block is handed over while the
// disk is held. Changes made meanwhile cost one more write, of the newest
// block (handed over at the flush, or at most five times a second), and the
// file only moves forward.
TEST_F(SettingsTest, AWriteNeverWaitsForTheDiskAndABurstIsOneMoreWrite) {
  StopSettingsWriter();  // a new writer takes the first copy at once
  HeldDisk disk;
  Settings = Played();
  Settings.bgmVolume = 1;
  ASSERT_TRUE(SaveConfig());
  ASSERT_TRUE(disk.WaitForAWrite());
  for (int32_t volume = 2; volume <= 20; ++volume) {
    Settings.bgmVolume = volume;
    ASSERT_TRUE(SaveConfig());
  }
  EXPECT_FALSE(Exists(kFile)) << "the first write is still held";
  disk.Release();
  ASSERT_TRUE(FlushSettingsWrites());
  EXPECT_EQ(HeldDisk::writes(), 2);
  const std::vector<uint8_t> file = ReadWholeFile(kFile);
  ASSERT_EQ(file.size(), 73632u);
  EXPECT_EQ(file[0x0000C], 20);
  EXPECT_FALSE(Exists(kTemporary));
  EXPECT_TRUE(WinportTestMessageBoxes().empty());
}

// A copy queued moments after the one before is held back, not lost: the
// frames that follow hand it over (a frame calls PollSettingsWrites).
TEST_F(SettingsTest, ACopyHeldBackIsHandedOverByTheFramesThatFollow) {
  StopSettingsWriter();
  Settings = Played();
  ASSERT_TRUE(SaveAndWait());
  HeldDisk disk;
  Settings.textSpeed = 11;
  ASSERT_TRUE(SaveConfig());
  bool written = false;
  for (int frame = 0; frame < 6000 && !written; ++frame) {  // bounded: a minute of frames
    PollSettingsWrites();
    written = disk.WaitForAWrite(10);
  }
  ASSERT_TRUE(written) << "no frame handed the copy over";
  disk.Release();
  ASSERT_TRUE(FlushSettingsWrites());
  EXPECT_EQ(ReadWholeFile(kFile)[4], 11);
  EXPECT_EQ(HeldDisk::writes(), 1);
}

// A copy handed over leaves the heap of the thread that queued it as it
// was, however often it comes: the scene change that writes the settings
// allocates and frees the same memory as one that does not (its textures'
// memory is given back to the system or kept depending on what else the
// thread holds, which costs far more than the write).
TEST_F(SettingsTest, QueueingACopyAllocatesNothingOnTheCallingThread) {
  StopSettingsWriter();
  Settings = Played();
  ASSERT_TRUE(SaveAndWait());  // the writer runs
  long allocations = 0;
  for (int32_t speed = 0; speed < 8; ++speed) {
    Settings.textSpeed = speed;
    const long before = ThreadAllocations;
    ASSERT_TRUE(SaveConfig());
    PollSettingsWrites();
    allocations += ThreadAllocations - before;
    ASSERT_TRUE(FlushSettingsWrites());  // the copy goes over at once
    ASSERT_EQ(ReadWholeFile(kFile)[4], speed);
  }
  EXPECT_EQ(allocations, 0);
}

// On the test API's virtual clock the writer takes part in the run: the
// clock stands still while it writes, however long the disk takes, so a
// flush costs no virtual time; the flush's bound is half a minute of that
// clock, reached only by a writer held in a platform wait, and then at once.
TEST_F(SettingsTest, OnTheVirtualClockAFlushCostsNoTimeAndItsBoundIsVirtualTime) {
  StopSettingsWriter();  // a new writer takes the first copy at once
  // This thread takes part too, as the scripter thread does: the clock
  // moves only while it waits, never while it runs between two waits.
  struct VirtualRun {
    VirtualRun() {
      WinportTestSetVirtualClock(true, 1000);
      WinportTestClockTakePart(true);
    }
    ~VirtualRun() {
      WinportTestClockTakePart(false);
      WinportTestSetVirtualClock(false);
    }
  } run;
  // A slow disk: the write sleeps outside the platform before its rename.
  AtomicFileBeforeRename = [] { usleep(30000); };
  Settings = Played();
  Settings.textSpeed = 21;
  ASSERT_TRUE(SaveConfig());
  EXPECT_TRUE(FlushSettingsWrites());
  EXPECT_EQ(timeGetTime(), 1000u) << "the clock moved while the disk worked";
  EXPECT_EQ(ReadWholeFile(kFile)[4], 21);
  AtomicFileBeforeRename = nullptr;
  {
    // A disk the test holds: the writer waits in the platform, as the
    // flush does, so the clock goes on to the flush's bound.
    HeldDisk disk;
    Settings.textSpeed = 22;
    ASSERT_TRUE(SaveConfig());
    ASSERT_FALSE(FlushSettingsWrites());
    EXPECT_EQ(timeGetTime(), 1000u + 30000u) << "the flush gave up at another time";
    EXPECT_EQ(ReadWholeFile(kFile)[4], 21);
    disk.Release();
    EXPECT_TRUE(FlushSettingsWrites());
    EXPECT_EQ(ReadWholeFile(kFile)[4], 22);
  }
  StopSettingsWriter();
}

// The module's end waits for what is still to be written, and a write after
// it starts the writer again.
TEST_F(SettingsTest, TheEndOfTheModuleWaitsForTheLastWrite) {
  {
    HeldDisk disk;
    Settings = Played();
    Settings.seVolume = 33;
    ASSERT_TRUE(SaveConfig());
    std::thread releaser([&disk] {
      disk.WaitForAWrite();
      disk.Release();
    });
    StopSettingsWriter();
    releaser.join();
    EXPECT_EQ(ReadWholeFile(kFile)[0x00010], 33);
  }
  Settings.seVolume = 34;
  ASSERT_TRUE(SaveAndWait());
  EXPECT_EQ(ReadWholeFile(kFile)[0x00010], 34);
  StopSettingsWriter();
}

}  // namespace
