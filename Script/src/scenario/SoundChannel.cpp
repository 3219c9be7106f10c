// The sound channels, their start sequence and the per-frame fade step.
#include "scenario/SoundChannel.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <windows.h>

#include "core/Settings.h"
#include "SoundInstance.h"
#include "core/Text.h"
#include "velmoria/Scripter.h"

// Starts, fades and frees the game's sounds through global channel pointers, each null while
// unused. StartSoundChannel empties a slot, puts a zeroed channel there, creates the sound from
// its folder and name, plays it and sets its volume. A fade is only recorded in the channel;
// StepSoundFades must then run every frame to turn elapsed time into a level. A channel whose file
// failed to open stays in place with a null instance, so the code here tests both pointers before
// using a sound.
SoundChannel* BgmChannel = nullptr;
SoundChannel* SystemSeChannel = nullptr;
SoundChannel* ScenarioSeChannels[2] = {nullptr, nullptr};
SoundChannel* ScreenVoiceChannel = nullptr;
SoundChannel* VoiceChannel = nullptr;

// The title music "bgm12" is track 18 and the opening movie's "bgm24" track
// 27: the title and the opening movie mark those entries.
const char* const MusicTrackTable[kMusicTrackCount] = {
    "bgm01", "bgm02", "bgm03", "bgm03a", "bgm04", "bgm05", "bgm06", "bgm07", "bgm08", "bgm08a",
    "bgm09", "bgm10", "bgm11", "bgm13",  "bgm14", "bgm15", "bgm16", "bgm12", "bgm17", "bgm18",
    "bgm19", "bgm20", "bgm20a", "bgm21", "bgm22", "bgm23", "bgm24", "bgm25", "bgm26", "bgm26a",
};

// The order matters: SpeakerGroupOf returns the index, which then selects a volume in
// Settings.voiceVolume.
const char* const SpeakerGroupPrefixes[kSpeakerGroupCount] = {"aoi", "kei", "rin", "tak"};

namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// With count 3 this is a prefix test: "RIN012" matches "rin". With count 256 it compares whole
// names.
bool EqualIgnoringCase(const char* a, const char* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    // Both strings end here; going on would read past their terminators.
    if (a[i] == '\0') return true;
  }
  return true;
}

SoundInstance* CreateFromFolder(const char16_t* folder, const char* name) {
  std::u16string wide;
  if (name == nullptr || !ToWideNameInFolder(name, &wide)) return nullptr;
  const std::u16string path = folder + wide + u".ogg";
  return CreateSound(reinterpret_cast<const WCHAR*>(path.c_str()));
}

// The old instance is destroyed even when the new one cannot be created, leaving the channel
// silent. Volume and fade fields are not touched.
void ReplaceInstance(SoundChannel* channel, const char16_t* folder, const char* name) {
  if (channel == nullptr) return;
  if (channel->instance != nullptr) {
    channel->instance->Stop(channel->instance);
    DestroySound(channel->instance);
    channel->instance = nullptr;
  }
  channel->instance = CreateFromFolder(folder, name);
}

// Leaves channel->volume alone, so a fade can send intermediate levels without losing its starting
// point.
void SetInstanceVolume(SoundChannel* channel, int32_t level) {
  if (channel->instance != nullptr) channel->instance->SetVolume(channel->instance, level);
}

}  // namespace

void PlayBgm(const char* name) {
  for (int i = 0; i < kMusicTrackCount && name != nullptr; ++i) {
    if (EqualIgnoringCase(MusicTrackTable[i], name, 256)) {
      // Marked before the file is opened, so a missing file still counts. "BGM12" matches entry 17
      // and sets musicHeard[17].
      Settings.musicHeard[i] = 1;
      break;
    }
  }
  ReplaceInstance(BgmChannel, u"bgm/", name);
}

void PlaySoundEffect(const char* name, SoundChannel* channel) { ReplaceInstance(channel, u"se/", name); }

void PlayVoice(const char* name) { ReplaceInstance(VoiceChannel, u"voice/", name); }

void StopSoundChannel(SoundChannel* channel) {
  if (channel != nullptr && channel->instance != nullptr) channel->instance->Stop(channel->instance);
}

void StopBgm() { StopSoundChannel(BgmChannel); }

void StopVoice() { StopSoundChannel(VoiceChannel); }

// False also when there is no voice at all, so false does not prove that one is playing.
bool IsVoiceFinished() {
  return VoiceChannel != nullptr && VoiceChannel->instance != nullptr &&
         VoiceChannel->instance->GetStatus(VoiceChannel->instance) == 1;
}

// The caller's pointer is left dangling; StopAndDeleteSoundChannel is the form that clears it.
void DeleteSoundChannel(SoundChannel* channel) {
  if (channel == nullptr) return;
  if (channel->instance != nullptr) {
    channel->instance->Stop(channel->instance);
    DestroySound(channel->instance);
  }
  delete channel;
}

void StopAndDeleteSoundChannel(SoundChannel** slot) {
  if (*slot == nullptr) return;
  StopSoundChannel(*slot);
  DeleteSoundChannel(*slot);
  *slot = nullptr;
}

SoundChannel* StartSoundChannel(SoundChannel** slot, SoundFolder folder, const char* name,
                                int loop, int32_t volume) {
  StopAndDeleteSoundChannel(slot);
  SoundChannel* channel = new SoundChannel{};
  *slot = channel;
  switch (folder) {
    case SoundFolder::Bgm:
      // PlayBgm works on BgmChannel; other pointers get the same steps.
      if (slot == &BgmChannel) {
        // Works because *slot, here BgmChannel itself, already holds the new channel.
        PlayBgm(name);
      } else {
        ReplaceInstance(channel, u"bgm/", name);
      }
      break;
    case SoundFolder::Se:
      PlaySoundEffect(name, channel);
      break;
    case SoundFolder::Voice:
      // Not PlayVoice, which would always use VoiceChannel instead of the given slot.
      ReplaceInstance(channel, u"voice/", name);
      break;
  }
  if (channel->instance != nullptr) channel->instance->Play(channel->instance, loop);
  channel->looping = loop != 0 ? 1 : 0;
  channel->volume = volume;
  SetInstanceVolume(channel, volume);
  return channel;
}

void PlayButtonSound(const char* name) {
  StartSoundChannel(&SystemSeChannel, SoundFolder::Se, name, 0, Settings.seVolume);
}

int SpeakerGroupOf(const char* name) {
  if (name == nullptr || std::strlen(name) < 3) return kSpeakerGroupCount;
  for (int group = 0; group < kSpeakerGroupCount; ++group) {
    if (EqualIgnoringCase(SpeakerGroupPrefixes[group], name, 3)) return group;
  }
  return kSpeakerGroupCount;
}

void UpdateSoundFade(SoundChannel* channel) {
  if (channel == nullptr) return;
  // Elapsed time times a percent is taken in 64 bits so a long fade never
  // wraps back to a low level; a fade of duration 0 ends at once.
  const uint64_t elapsed = uint32_t(timeGetTime() - channel->startTime);
  if (channel->fadingIn != 0) {
    const int64_t target = std::max<int32_t>(channel->target, 0);
    int64_t level = target;
    if (channel->duration != 0) level = int64_t(elapsed * uint64_t(target) / channel->duration);
    // Reaching the target is not enough; the level must pass it. With target 80 and duration 1000,
    // 1012 ms still gives 80, and 1013 ms gives 81, which ends the fade at 80.
    if (channel->duration == 0 || level > target) {
      channel->volume = channel->target;
      channel->fadingIn = 0;
      level = target;
    }
    SetInstanceVolume(channel, int32_t(level));
  } else if (channel->fadingOut != 0) {
    // The stored volume stays fixed during the fade. From 80 over 2000 ms, 500 ms gives level 20,
    // so 60 is set.
    const int64_t from = std::max<int32_t>(channel->volume, 0);
    int64_t level = from;
    if (channel->duration != 0) level = int64_t(elapsed * uint64_t(from) / channel->duration);
    if (channel->duration == 0 || level > from) {
      level = from;
      // The instance is not stopped here; it stays in the channel at level 0.
      channel->fadingOut = 0;
    }
    SetInstanceVolume(channel, int32_t(from - level));
  }
}

void UpdateBgmFade() { UpdateSoundFade(BgmChannel); }

void StepSoundFades() {
  if (BgmChannel != nullptr) UpdateBgmFade();
  for (SoundChannel* channel : ScenarioSeChannels) {
    if (channel != nullptr) UpdateSoundFade(channel);
  }
}

void DeleteAllSoundChannels() {
  StopAndDeleteSoundChannel(&BgmChannel);
  StopAndDeleteSoundChannel(&SystemSeChannel);
  StopAndDeleteSoundChannel(&ScenarioSeChannels[0]);
  StopAndDeleteSoundChannel(&ScenarioSeChannels[1]);
  StopAndDeleteSoundChannel(&ScreenVoiceChannel);
  StopAndDeleteSoundChannel(&VoiceChannel);
}
