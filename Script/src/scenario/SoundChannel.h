#pragma once
// Sound channels: small records that each hold at most one sound instance
// with its volume and the state of a fade. Music, the screens' button sounds,
// the two scenario sound effects, the screen voices and the scenario voices
// each have a channel pointer, null while nothing was started on it.
#include <cstdint>

struct SoundInstance;

struct SoundChannel {
  int32_t target;      // volume in percent that a fade-in reaches
  uint32_t startTime;  // timeGetTime() when the fade began
  uint32_t duration;   // length of the fade in ms
  int32_t volume;      // channel volume in percent (the start of a fade-out)
  uint8_t fadingIn;
  uint8_t fadingOut;
  uint8_t looping;          // 1 when started looping: its sound never ends by itself
  SoundInstance* instance;  // null when the file could not be opened
};

extern SoundChannel* BgmChannel;
extern SoundChannel* SystemSeChannel;
extern SoundChannel* ScenarioSeChannels[2];
extern SoundChannel* ScreenVoiceChannel;
extern SoundChannel* VoiceChannel;

constexpr int kMusicTrackCount = 30;
constexpr int kSpeakerGroupCount = 4;  // voices of no group use group 4
// The music tracks in music-room order; index i is musicHeard[i].
extern const char* const MusicTrackTable[kMusicTrackCount];
// The three-letter voice name prefixes of speaker groups 0-3.
extern const char* const SpeakerGroupPrefixes[kSpeakerGroupCount];

// Names are Shift-JIS. A name that is not Shift-JIS, or that could reach
// outside its folder (a "..", a leading '/' or '\\', a ':'), opens nothing:
// the channel keeps a null instance, as for a missing file.

// Marks the track as heard (first entry of MusicTrackTable equal to the name,
// ignoring case), then creates "bgm/<name>.ogg" on BgmChannel.
void PlayBgm(const char* name);
// Destroys the channel's instance (if any) and creates "se/<name>.ogg" into
// it; the sound is not started.
void PlaySoundEffect(const char* name, SoundChannel* channel);
// The same on VoiceChannel with "voice/<name>.ogg".
void PlayVoice(const char* name);

// Stop the channel's instance, if any; the channel and instance stay.
void StopBgm();
void StopVoice();
void StopSoundChannel(SoundChannel* channel);

// True when VoiceChannel has an instance that stopped or finished.
bool IsVoiceFinished();

// Stops and destroys the instance and frees the channel (null is accepted).
void DeleteSoundChannel(SoundChannel* channel);

// One fade step (a fade of duration 0 ends at once at its final level).
void UpdateBgmFade();
void UpdateSoundFade(SoundChannel* channel);

// What a sound is made from.
enum class SoundFolder { Bgm, Se, Voice };

// The start sequence every caller uses: the old channel in *slot is stopped
// and deleted, a new one made and the sound created, played (looping when
// loop is 1) and set to `volume`. Gives the new channel.
SoundChannel* StartSoundChannel(SoundChannel** slot, SoundFolder folder, const char* name,
                                int loop, int32_t volume);
// Stops and deletes the channel in *slot (if any) and clears the pointer.
void StopAndDeleteSoundChannel(SoundChannel** slot);
// A system screen's button sound: "se/<name>" started once on the
// system-sound channel at the sound-effect volume.
void PlayButtonSound(const char* name);

// The speaker group of a voice name: 0-3 by its prefix, else 4.
int SpeakerGroupOf(const char* name);

// The module's teardown: every channel stopped, deleted and cleared.
void DeleteAllSoundChannels();

// The fade step of the music and the two scenario sound-effect channels,
// once a frame.
void StepSoundFades();
