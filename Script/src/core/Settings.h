#pragma once
// The settings block: the player's configuration and the marks kept over
// every play, stored as a raw image in "save/config.dat" (no header, no
// version; the file is exactly the block, integers little-endian).
#include <cstddef>
#include <cstdint>

struct SettingsBlock {
  uint8_t fullScreen;          // 1 = full screen at the last write; applied at start-up
  uint8_t voiceOff;            // 1 = voices are not played
  uint8_t skipUnread;          // 1 = skip passes unread messages too
  uint8_t reserved0;           // never written
  int32_t textSpeed;           // 0-100
  int32_t autoSpeed;           // 0-100
  int32_t bgmVolume;           // percent
  int32_t seVolume;            // percent
  int32_t voiceVolume[5];      // percent, per speaker group
  uint8_t stopVoiceOnAdvance;  // 1 = the voice stops when the player advances
  uint8_t cursorGlide;         // 1 = the cursor glides to a dialog's default button
  uint8_t shortFades;          // 1 = fades and transitions end at once
  uint8_t extraVariant;        // nonzero: second variant of some pictures
  uint8_t replayUnlocked[4][30];
  uint8_t flags[10];           // persistent scenario flags
  uint8_t cgUnlocked[5][50][30];  // 1 = seen as a background, 2 = as a sprite
  uint8_t choiceSeen[128][3];
  uint8_t readMarks[65536];    // 1 = message read
  uint8_t musicHeard[30];
  int32_t lastSavePage;        // 0-9
  int32_t reserved1;
};

static_assert(offsetof(SettingsBlock, fullScreen) == 0x00000);
static_assert(offsetof(SettingsBlock, voiceOff) == 0x00001);
static_assert(offsetof(SettingsBlock, skipUnread) == 0x00002);
static_assert(offsetof(SettingsBlock, reserved0) == 0x00003);
static_assert(offsetof(SettingsBlock, textSpeed) == 0x00004);
static_assert(offsetof(SettingsBlock, autoSpeed) == 0x00008);
static_assert(offsetof(SettingsBlock, bgmVolume) == 0x0000C);
static_assert(offsetof(SettingsBlock, seVolume) == 0x00010);
static_assert(offsetof(SettingsBlock, voiceVolume) == 0x00014);
static_assert(offsetof(SettingsBlock, stopVoiceOnAdvance) == 0x00028);
static_assert(offsetof(SettingsBlock, cursorGlide) == 0x00029);
static_assert(offsetof(SettingsBlock, shortFades) == 0x0002A);
static_assert(offsetof(SettingsBlock, extraVariant) == 0x0002B);
static_assert(offsetof(SettingsBlock, replayUnlocked) == 0x0002C);
static_assert(offsetof(SettingsBlock, flags) == 0x000A4);
static_assert(offsetof(SettingsBlock, cgUnlocked) == 0x000AE);
static_assert(offsetof(SettingsBlock, choiceSeen) == 0x01DFA);
static_assert(offsetof(SettingsBlock, readMarks) == 0x01F7A);
static_assert(offsetof(SettingsBlock, musicHeard) == 0x11F7A);
static_assert(offsetof(SettingsBlock, lastSavePage) == 0x11F98);
static_assert(offsetof(SettingsBlock, reserved1) == 0x11F9C);
static_assert(sizeof(SettingsBlock) == 73632, "the settings file is exactly the block");

// The module's one settings block, zero when the module is loaded.
extern SettingsBlock Settings;

// Where the block is kept, relative to the game folder.
inline constexpr char16_t kSettingsPath[] = u"save/config.dat";
inline constexpr char16_t kSettingsTemporaryPath[] = u"save/config.dat.tmp";

// Every field that has a default gets it; cursorGlide and the reserved byte
// at 0x00003 are left as they are.
// The player's preferences (voices, text and auto speed, volumes, skip,
// fades) at their defaults; the unlocks and marks stay.
void ResetPreferences();
void ResetConfig();

// The start-up load (run by Initialize, before anything can write): defaults, then the
// file's bytes over the start of the block (a short file leaves the rest at
// the defaults, a long one is read up to the block's size), then every value
// out of its range back to its default; fullScreen 1 enters full screen.
void LoadConfig();

// Writes the block to "save/config.dat", fullScreen refreshed from the window
// mode first. The block is copied and queued for the settings writer
// (SettingsWriter.h), which replaces the file in one step off the frame:
// the block goes to a temporary file, every byte checked, which is then
// renamed over the old one. A failed write keeps the old file and is
// reported once (until a write succeeds again). True when the block was
// queued: the disk is not waited for, and the file holds the block (or a
// newer one queued after it) once FlushSettingsWrites or the module's end
// returns; whether that write succeeded is FlushSettingsWrites' answer, not
// this one's. False, and the file left alone, for a block that was neither
// loaded nor reset, which is never written.
bool SaveConfig();
