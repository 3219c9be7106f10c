// The scenario's music, voice and sound-effect opcodes.
#include "scenario/SoundCommands.h"

#include <cstring>

#include <windows.h>

#include "core/GameContext.h"
#include "core/ModeNumbers.h"
#include "scenario/ScenarioContext.h"
#include "core/Settings.h"
#include "scenario/SoundChannel.h"

namespace {

// The command's bytes: opcode, L, A, B, then D1, D2 little-endian.
struct CommandView {
  // Points at the script's own bytes and does not own them, so a view must not outlive the
  // command.
  const uint8_t* bytes;
  // Also the offset at which the name begins, as CopyText uses it.
  uint8_t length() const { return bytes[1]; }
  uint8_t a() const { return bytes[2]; }
  uint8_t b() const { return bytes[3]; }
  uint32_t dword(int index) const {  // 1 = D1, 2 = D2
    // D1 occupies bytes 4 to 7 and D2 bytes 8 to 11.
    const uint8_t* p = bytes + 4 * index;
    // Assembled byte by byte, so the command needs no alignment. If byte 7 is 5 and the rest are
    // 0, D1 is 0x05000000 and D1 >> 24 gives 5.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  // The name after the fixed part, copied into a cleared 256-byte field.
  void CopyText(char (&field)[256], uint32_t textLength) const {
    // Removes the tail of a longer earlier name.
    std::memset(field, 0, sizeof(field));
    // The mask limits the copy to 255 bytes, so the last byte of the field stays zero and the name
    // is terminated.
    std::memcpy(field, bytes + length(), textLength & 0xFF);
  }
};

CommandView View(const ScenarioCommand* command) {
  return CommandView{reinterpret_cast<const uint8_t*>(command)};
}

// Ends each opcode that succeeds: the mode returns to the scenario and the handler reports true.
bool Next(GameContext* game) {
  game->mode = kModeScenario;
  return true;
}

// Records the fade only; the sound changes when UpdateSoundFade next runs, counting down from
// volume. The channel must not be null.
void BeginFadeOut(SoundChannel* channel, int32_t from, uint32_t duration) {
  channel->volume = from;
  channel->target = from;
  channel->duration = duration;
  channel->fadingIn = 0;
  channel->fadingOut = 1;
  channel->startTime = timeGetTime();
}

// The volume field takes the final level at once, while the instance keeps its present level until
// the next fade step.
void BeginFadeIn(SoundChannel* channel, int32_t to, uint32_t duration) {
  channel->volume = to;
  channel->target = to;
  channel->duration = duration;
  channel->fadingIn = 1;
  channel->fadingOut = 0;
  channel->startTime = timeGetTime();
}

// Channel numbers come from the script and index two-entry arrays, so they are tested before any
// use.
bool ValidSeChannel(uint8_t channel) { return channel <= 1; }

}  // namespace

bool OpPlayBgm(GameContext* game, ScenarioContext* scenario, const ScenarioCommand* command) {
  const CommandView view = View(command);
  // The name length is the top byte of D1.
  view.CopyText(scenario->bgmName, view.dword(1) >> 24);
  StartSoundChannel(&BgmChannel, SoundFolder::Bgm, scenario->bgmName, 1, Settings.bgmVolume);
  scenario->soundFade.bgmOn = 1;
  return Next(game);
}

bool OpStopBgm(GameContext* game, ScenarioContext* scenario, const ScenarioCommand*) {
  // Deleting the channel also ends any fade running on it.
  StopAndDeleteSoundChannel(&BgmChannel);
  scenario->soundFade.bgmOn = 0;
  std::memset(scenario->bgmName, 0, sizeof(scenario->bgmName));
  return Next(game);
}

bool OpFadeOutBgm(GameContext* game, ScenarioContext* scenario, const ScenarioCommand* command) {
  const CommandView view = View(command);
  scenario->soundFade.bgmFadeTime = int32_t(view.dword(1));
  // Without a channel, or with music volume 0, there is nothing to lower, so no fade is recorded.
  if (BgmChannel != nullptr && Settings.bgmVolume != 0) {
    BeginFadeOut(BgmChannel, Settings.bgmVolume, view.dword(1));
    scenario->soundFade.bgmOn = 0;
  }
  // The name goes at once, while the music is still fading.
  std::memset(scenario->bgmName, 0, sizeof(scenario->bgmName));
  return Next(game);
}

bool OpFadeInBgm(GameContext* game, ScenarioContext* scenario, const ScenarioCommand* command) {
  const CommandView view = View(command);
  // Here D1 is the fade time, so the name length comes from the low byte of D2.
  view.CopyText(scenario->bgmName, view.dword(2));
  scenario->soundFade.bgmFadeTime = int32_t(view.dword(1));
  // Started at volume 0 so that nothing is heard at full level before the first fade step.
  // BeginFadeIn must follow, because the channel it fills is made here.
  SoundChannel* channel = StartSoundChannel(&BgmChannel, SoundFolder::Bgm, scenario->bgmName, 1, 0);
  BeginFadeIn(channel, Settings.bgmVolume, view.dword(1));
  scenario->soundFade.bgmOn = 1;
  return Next(game);
}

bool OpPlayVoice(GameContext* game, ScenarioContext* scenario, const ScenarioCommand* command) {
  const CommandView view = View(command);
  view.CopyText(scenario->voiceName, view.dword(1) >> 24);
  const int group = SpeakerGroupOf(scenario->voiceName);
  // Done before the setting is tested, so an earlier voice is cut off even when voices are off.
  StopAndDeleteSoundChannel(&VoiceChannel);
  if (Settings.voiceOff != 1) {
    StartSoundChannel(&VoiceChannel, SoundFolder::Voice, scenario->voiceName, 0,
                      Settings.voiceVolume[group]);
  }
  return Next(game);
}

bool OpPlaySe(GameContext* game, ScenarioContext* scenario, const ScenarioCommand* command) {
  const CommandView view = View(command);
  // Returns before the name, the channel or the mode has changed.
  if (!ValidSeChannel(view.a())) return false;
  char* name = scenario->seNames[view.a()];
  view.CopyText(scenario->seNames[view.a()], view.dword(1) >> 24);
  // Channel A plays the sound; only B equal to 1 makes it loop.
  StartSoundChannel(&ScenarioSeChannels[view.a()], SoundFolder::Se, name, view.b() == 1 ? 1 : 0,
                    Settings.seVolume);
  return Next(game);
}

bool OpStopSe(GameContext* game, ScenarioContext* scenario, const ScenarioCommand* command) {
  const CommandView view = View(command);
  if (!ValidSeChannel(view.a())) return false;
  StopAndDeleteSoundChannel(&ScenarioSeChannels[view.a()]);
  scenario->soundFade.seOn = 0;
  // Clears one 256-byte name; the other channel's name stays.
  std::memset(scenario->seNames[view.a()], 0, sizeof(scenario->seNames[0]));
  return Next(game);
}

bool OpFadeOutSe(GameContext* game, ScenarioContext* scenario, const ScenarioCommand* command) {
  const CommandView view = View(command);
  // The two fade opcodes take the channel from B, whereas play and stop take it from A.
  if (!ValidSeChannel(view.b())) return false;
  scenario->soundFade.seFadeTime = int32_t(view.dword(1));
  SoundChannel* channel = ScenarioSeChannels[view.b()];
  if (channel != nullptr && Settings.seVolume != 0) {
    BeginFadeOut(channel, Settings.seVolume, view.dword(1));
    scenario->soundFade.seOn = 0;
  }
  std::memset(scenario->seNames[view.b()], 0, sizeof(scenario->seNames[0]));
  return Next(game);
}

bool OpFadeInSe(GameContext* game, ScenarioContext* scenario, const ScenarioCommand* command) {
  const CommandView view = View(command);
  if (!ValidSeChannel(view.b())) return false;
  view.CopyText(scenario->seNames[view.b()], view.dword(2));
  scenario->soundFade.seFadeTime = int32_t(view.dword(1));
  // A faded-in effect loops whatever the command holds, and starts silent like the music.
  SoundChannel* channel = StartSoundChannel(&ScenarioSeChannels[view.b()], SoundFolder::Se,
                                            scenario->seNames[view.b()], 1, 0);
  BeginFadeIn(channel, Settings.seVolume, view.dword(1));
  scenario->soundFade.seOn = 1;
  return Next(game);
}
