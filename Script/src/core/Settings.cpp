// The settings block: defaults, the start-up load and the atomic write.
#include "core/Settings.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "core/AtomicFile.h"
#include "core/SettingsWriter.h"
#include "velmoria/Display.h"
#include "velmoria/Stream.h"

SettingsBlock Settings;

namespace {

constexpr uint32_t kBlockSize = sizeof(SettingsBlock);

// Set once the block holds the player's settings (read from the file) or
// the defaults. Until then the block is all zeros, which must never replace
// the file: every volume 0 and every mark of every play gone.
bool BlockReady = false;

// A value read from the file outside its range takes the default.
void CheckRange(int32_t& value, int32_t low, int32_t high, int32_t fallback) {
  if (value < low || value > high) value = fallback;
}

// Toggles hold 0 or 1; anything else takes the default.
void CheckToggle(uint8_t& value, uint8_t fallback) {
  if (value > 1) value = fallback;
}

void CheckValues(SettingsBlock& block) {
  CheckToggle(block.fullScreen, 0);
  CheckToggle(block.voiceOff, 0);
  CheckToggle(block.skipUnread, 0);
  CheckToggle(block.stopVoiceOnAdvance, 1);
  CheckToggle(block.cursorGlide, 0);
  CheckToggle(block.shortFades, 0);
  CheckRange(block.textSpeed, 0, 100, 50);
  CheckRange(block.autoSpeed, 0, 100, 50);
  CheckRange(block.bgmVolume, 0, 100, 30);
  CheckRange(block.seVolume, 0, 100, 50);
  for (int32_t& volume : block.voiceVolume) CheckRange(volume, 0, 100, 50);
  CheckRange(block.lastSavePage, 0, 9, 0);
}

// Reads up to the block's size from the stream; the count of bytes read.
uint32_t ReadUpTo(StreamHandle* stream, uint8_t* buffer, uint32_t size) {
  if (stream == nullptr || stream->Read == nullptr) return 0;
  uint32_t total = 0;
  while (total < size) {
    const uint32_t got = stream->Read(stream, buffer + total, size - total);
    if (got == 0 || got > size - total) break;
    total += got;
  }
  return total;
}

}  // namespace

void ResetPreferences() {
  Settings.voiceOff = 0;
  Settings.skipUnread = 0;
  Settings.textSpeed = 50;
  Settings.autoSpeed = 50;
  Settings.bgmVolume = 30;
  Settings.seVolume = 50;
  for (int32_t& volume : Settings.voiceVolume) volume = 50;
  Settings.stopVoiceOnAdvance = 1;
  Settings.shortFades = 0;
}

void ResetConfig() {
  Settings.fullScreen = 0;
  ResetPreferences();
  Settings.extraVariant = 0;
  std::memset(Settings.replayUnlocked, 0, sizeof(Settings.replayUnlocked));
  std::memset(Settings.flags, 0, sizeof(Settings.flags));
  std::memset(Settings.cgUnlocked, 0, sizeof(Settings.cgUnlocked));
  std::memset(Settings.choiceSeen, 0, sizeof(Settings.choiceSeen));
  std::memset(Settings.readMarks, 0, sizeof(Settings.readMarks));
  std::memset(Settings.musicHeard, 0, sizeof(Settings.musicHeard));
  Settings.lastSavePage = 0;
  Settings.reserved1 = 0;
  BlockReady = true;
}

void LoadConfig() {
  FlushSettingsWrites();  // the file as last written, not as the disk has it so far
  ResetConfig();
  StreamHandle* stream = OpenStream(kSettingsPath, StreamRead);
  if (stream != nullptr) {
    // The file's bytes go over the defaults; a short file leaves the rest of
    // the block at the defaults, a long one is read up to the block's size.
    std::vector<uint8_t> image(kBlockSize);
    std::memcpy(image.data(), &Settings, kBlockSize);
    ReadUpTo(stream, image.data(), kBlockSize);
    CloseStream(stream);
    std::memcpy(&Settings, image.data(), kBlockSize);
    CheckValues(Settings);
  }
  // The game window starts windowed: a player who left in full screen gets
  // it back. A window already in full screen stays there.
  if (Settings.fullScreen == 1 && GetWindowMode() == 0) SetWindowMode(1);
}

bool SaveConfig() {
  if (!BlockReady) return false;  // nothing loaded yet: the file stays as it is
  Settings.fullScreen = GetWindowMode() == 1 ? 1 : 0;
  // The block as it is now goes to the writer thread; the disk is not waited for.
  QueueSettingsWrite(&Settings, kBlockSize);
  return true;
}
