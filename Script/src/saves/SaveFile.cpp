// Save files: the atomic write, the checked read and the quick-save probe
// (see SaveGame.h).
//
// The files go through the platform's file functions rather than the
// engine's streams: a save needs a flush and a rename, which streams do not
// offer, and reading through the same calls keeps one view of the folder.
// The thumbnail still goes through the engine's picture codec, by way of a
// stream kept in memory.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <velmoria/Layers.h>
#include <velmoria/Stream.h>

#include "core/AtomicFile.h"
#include "core/GameContext.h"
#include "story/Message.h"
#include "core/ModeNumbers.h"
#include "saves/SaveGame.h"
#include "scenario/Scenario.h"
#include "scenario/ScenarioContext.h"
#include "core/Text.h"

namespace {

constexpr int64_t kLargestSaveFile = 1024 * 1024;
constexpr int64_t kSmallestSaveFile = 7;      // six bytes or less are no save
constexpr uint32_t kSmallestBlockOffset = 54;  // a BMP's two headers
constexpr uint8_t kLastTopicRound = 2;
constexpr uint8_t kLastMapNumber = 2;
constexpr uint8_t kLastPlace = 32;

// ---- A stream in memory, for the thumbnail's picture ----

struct MemoryStream : StreamHandle {
  std::vector<uint8_t> bytes;
  size_t position = 0;
};

MemoryStream* Self(StreamHandle* handle) { return static_cast<MemoryStream*>(handle); }

int MemoryRelease(StreamHandle*) { return 0; }

int MemorySeek(StreamHandle* handle, int32_t offset, int origin) {
  MemoryStream* stream = Self(handle);
  const int64_t base = origin == 0 ? 0
                       : origin == 1 ? static_cast<int64_t>(stream->position)
                                     : static_cast<int64_t>(stream->bytes.size());
  const int64_t target = base + offset;
  if (target < 0) return 0;
  stream->position = static_cast<size_t>(target);
  return 1;
}

int64_t MemoryTell(StreamHandle* handle) { return static_cast<int64_t>(Self(handle)->position); }

uint32_t MemoryRead(StreamHandle* handle, void* buffer, uint32_t bytes) {
  MemoryStream* stream = Self(handle);
  if (buffer == nullptr || stream->position >= stream->bytes.size()) return 0;
  const size_t left = stream->bytes.size() - stream->position;
  const uint32_t count = left < bytes ? static_cast<uint32_t>(left) : bytes;
  std::memcpy(buffer, stream->bytes.data() + stream->position, count);
  stream->position += count;
  return count;
}

uint32_t MemoryWrite(StreamHandle* handle, const void* buffer, uint32_t bytes) {
  MemoryStream* stream = Self(handle);
  if (buffer == nullptr) return 0;
  const size_t end = stream->position + bytes;
  if (end > static_cast<size_t>(kLargestSaveFile)) return 0;  // no picture of a save is this large
  if (stream->bytes.size() < end) stream->bytes.resize(end);
  std::memcpy(stream->bytes.data() + stream->position, buffer, bytes);
  stream->position = end;
  return bytes;
}

int64_t MemoryGetSize(StreamHandle* handle) { return static_cast<int64_t>(Self(handle)->bytes.size()); }

const WCHAR* MemoryGetName(StreamHandle*) { return nullptr; }

std::unique_ptr<MemoryStream> MakeMemoryStream(std::vector<uint8_t> bytes) {
  auto stream = std::make_unique<MemoryStream>();
  static_cast<StreamHandle&>(*stream) = {&MemoryRelease, &MemorySeek, &MemoryTell, &MemoryRead,
                                         &MemoryWrite,   &MemoryGetSize, &MemoryGetName};
  stream->bytes = std::move(bytes);
  return stream;
}

uint32_t ReadUint32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// ---- The checks of a block read from a file ----

template <size_t N>
bool Terminated(const char (&field)[N]) {
  return std::memchr(field, 0, N) != nullptr;
}

template <size_t Rows, size_t N>
bool AllTerminated(const char (&fields)[Rows][N]) {
  for (const auto& field : fields)
    if (!Terminated(field)) return false;
  return true;
}

// A name of a game folder: empty, or one that stays inside its folder.
template <size_t N>
bool FolderName(const char (&field)[N]) {
  std::u16string wide;
  return field[0] == 0 || ToWideNameInFolder(field, &wide);
}

bool Flag(uint8_t value) { return value <= 1; }

template <size_t N>
bool AllFlags(const uint8_t (&values)[N]) {
  for (uint8_t value : values)
    if (!Flag(value)) return false;
  return true;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// A date and time GetLocalTime can give.
bool RealTime(const uint16_t (&time)[6]) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int year = time[0], month = time[1], day = time[2];
  if (year < 1601 || year > 30827 || month < 1 || month > 12 || day < 1) return false;
  const int days = kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
  return day <= days && time[3] < 24 && time[4] < 60 && time[5] < 60;
}

// Everything a block's loaders and page readers rely on, with the scenario
// it names read and walked to the resume offset.
bool UsableBlock(const SaveBlock& block) {
  const bool namesTerminated =
      Terminated(block.backgroundName) && AllTerminated(block.spriteNames) && Terminated(block.scriptName) &&
      Terminated(block.messageText) && AllTerminated(block.chatText) && AllTerminated(block.chatNames) &&
      AllTerminated(block.backlogText) && AllTerminated(block.backlogSpeaker) &&
      AllTerminated(block.backlogVoice) && Terminated(block.bgmName) && AllTerminated(block.seNames);
  if (!namesTerminated) return false;
  // The scene commands refuse picture and scenario names outside their
  // folders, so a save never holds one. The sound commands keep any name
  // (the channel refuses to open one outside its folder and plays nothing),
  // so the music and effect names are not checked here.
  bool pathsInside = FolderName(block.backgroundName) && FolderName(block.scriptName) && block.scriptName[0] != 0;
  for (const auto& name : block.spriteNames) pathsInside = pathsInside && FolderName(name);
  if (!pathsInside) return false;

  bool values = block.returnMode <= kLastMode && block.backlogCount >= 0 && block.backlogCount <= kBacklogLimit &&
                block.chatCount >= 0 && block.chatCount <= kChatLimit;
  values = values && Flag(block.chatMode) && Flag(block.colorBackground) && Flag(block.windowVisible) &&
           Flag(block.timePanelVisible) && Flag(block.pendingWindowVisible) &&
           Flag(block.pendingTimePanelVisible) && AllFlags(block.effectActive);
  for (const auto& round : block.topicMarks) values = values && AllFlags(round);
  values = values && block.speakerPlate <= kSpeakerNameCount && block.topicRound <= kLastTopicRound &&
           block.mapNumber <= kLastMapNumber && (block.returnMode != kModeMap || block.mapNumber >= 1) &&
           (block.mailState == 0 || block.mailState == 2) && block.place <= kLastPlace;
  // Every effect kind is kept as opcode 176 stores it; a kind past the last
  // one is never animated.
  if (!values || !RealTime(block.saveTime)) return false;
  // Last, as it reads the scenario file.
  return IsScenarioCommandStart(block.scriptName, block.resumeOffset);
}

// The whole file, when it can be a save by its size: more than 6 bytes and
// at most 1 MiB, every byte read.
bool ReadWholeFile(const char16_t* path, std::vector<uint8_t>* bytes) {
  const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  bool whole = GetFileSizeEx(file, &size) != FALSE && size.QuadPart >= kSmallestSaveFile &&
               size.QuadPart <= kLargestSaveFile;
  if (whole) {
    bytes->assign(static_cast<size_t>(size.QuadPart), 0);
    size_t total = 0;
    while (whole && total < bytes->size()) {
      DWORD got = 0;
      const DWORD want = static_cast<DWORD>(bytes->size() - total);
      whole = ReadFile(file, bytes->data() + total, want, &got, nullptr) != FALSE && got != 0 && got <= want;
      total += whole ? got : 0;
    }
  }
  CloseHandle(file);
  return whole;
}

void ReportSaveFailure(const char16_t* path) {
  std::u16string text = u"The game could not be saved to \"";
  text += path;
  text += u"\".\nThe save that was there is kept.";
  MessageBoxW(nullptr, text.c_str(), u"Save", MB_OK | MB_ICONWARNING);
}

}  // namespace

bool ReadSaveFile(const char16_t* path, SaveBlock* block, Layer* thumbnail) {
  std::memset(block, 0, sizeof *block);
  std::vector<uint8_t> bytes;
  if (path == nullptr || !ReadWholeFile(path, &bytes)) return false;
  // Sizes in 64 bits: an offset near 4 GiB does not wrap.
  const uint64_t offset = ReadUint32(bytes.data() + 2);
  if (offset < kSmallestBlockOffset || offset + kSaveBlockSize > bytes.size()) return false;
  auto scratch = std::make_unique<SaveBlock>();
  std::memcpy(scratch.get(), bytes.data() + offset, kSaveBlockSize);
  if (!UsableBlock(*scratch)) return false;
  std::memcpy(block, scratch.get(), kSaveBlockSize);
  if (thumbnail != nullptr) {
    // The decoder takes the picture at the head of the file and leaves the
    // layer as it was when it does not decode.
    std::unique_ptr<MemoryStream> stream = MakeMemoryStream(std::move(bytes));
    LoadImageLayerFromStream(thumbnail, stream.get());
  }
  return true;
}

bool WriteSaveFile(const char16_t* path, GameContext* game, ScenarioContext* scenario, Layer* thumbnail) {
  PackSaveBlock(game, scenario);
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const uint16_t stamp[6] = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
  std::memcpy(TheSaveBlock.saveTime, stamp, sizeof stamp);

  // The picture, then the block at the offset its bytes 2-5 hold.
  std::unique_ptr<MemoryStream> picture = MakeMemoryStream({});
  bool written = thumbnail != nullptr && SaveImageLayerToStream(thumbnail, picture.get()) != 0 &&
                 picture->bytes.size() >= kSmallestBlockOffset &&
                 ReadUint32(picture->bytes.data() + 2) == picture->bytes.size();
  if (written) {
    std::vector<uint8_t>& image = picture->bytes;
    const uint8_t* block = reinterpret_cast<const uint8_t*>(&TheSaveBlock);
    image.insert(image.end(), block, block + kSaveBlockSize);
    CreateDirectoryW(u"save", nullptr);  // may exist already; a failure shows at the write
    const std::u16string temporary = std::u16string(path) + u".tmp";
    written = ReplaceFileAtomically(path, temporary.c_str(), image.data(), image.size());
  }
  if (!written) ReportSaveFailure(path);
  return written;
}
