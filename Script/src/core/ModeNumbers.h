#pragma once
// The modes of the game context's mode machine (GameContext::mode and
// returnMode): what runs and is drawn each frame. Scene modes run while the
// scenario context exists; screen modes while their screen object does.
#include <cstdint>

inline constexpr uint8_t kModeStartup = 0;
inline constexpr uint8_t kModeTitle = 1;
inline constexpr uint8_t kModeScenario = 2;  // one scenario command a frame
inline constexpr uint8_t kModeMessage = 3;   // the chat screen's posts while chat mode is on
inline constexpr uint8_t kModeSceneChange = 4;
inline constexpr uint8_t kModeTimedWait = 5;
inline constexpr uint8_t kModeMap = 6;
inline constexpr uint8_t kModeChoice = 7;
inline constexpr uint8_t kModeTopics = 8;
inline constexpr uint8_t kModeSave = 9;
inline constexpr uint8_t kModeLoad = 10;
inline constexpr uint8_t kModeConfig = 11;
inline constexpr uint8_t kModeExitMenu = 12;
inline constexpr uint8_t kModeBacklog = 13;
inline constexpr uint8_t kModeMailIn = 14;
inline constexpr uint8_t kModeMailOut = 15;
inline constexpr uint8_t kModeSoundWait = 16;
inline constexpr uint8_t kModeClickWait = 17;
inline constexpr uint8_t kModeChatOpen = 18;
inline constexpr uint8_t kModeMessageImageIn = 20;
inline constexpr uint8_t kModeMessageImageOut = 21;
inline constexpr uint8_t kModeEyeCatchDay = 22;
inline constexpr uint8_t kModeEyeCatchTime = 23;
inline constexpr uint8_t kModeBackgroundPan = 24;
inline constexpr uint8_t kModeOpeningMovie = 25;
inline constexpr uint8_t kModeQuickSave = 26;
inline constexpr uint8_t kModeQuickLoad = 27;
inline constexpr uint8_t kModeColorFlash = 28;
inline constexpr uint8_t kModeCgGallery = 29;
inline constexpr uint8_t kModeMusicRoom = 30;
inline constexpr uint8_t kModeSceneReplay = 31;
inline constexpr uint8_t kModeCreditRoll = 32;
inline constexpr uint8_t kLastMode = kModeCreditRoll;
