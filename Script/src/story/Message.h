#pragma once
// The message display: the message and backlog-text commands, the typing of
// a message into the window's text layer (mode 3, UpdateMessage), its wait
// for the player or for auto mode, and the backlog and chat-log entries the
// messages leave.
//
// Message texts are Shift-JIS (code page 932). A text is read character by
// character: a lead byte (0x81-0x9F, 0xE0-0xFC) and its trail byte make one
// character, any other byte is one. The text ends at its first zero byte,
// and also at a lead byte whose trail is missing or not a trail byte
// (0x40-0x7E, 0x80-0xFC): nothing after that point is read or drawn.
#include <cstddef>
#include <cstdint>

#include <velmoria/Layer.h>

#include "scenario/ScenarioCommands.h"

struct GameContext;
struct ScenarioContext;

// ---- Commands ----
// 0: the message of B bytes is kept, recorded (backlog, or the chat log in
// chat mode) and shown in mode 3.
void OpMessage(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
               uint32_t offset);
// 63: the text of B bytes only goes into the backlog (in chat mode too);
// the scenario continues at once.
void OpBacklogText(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
                   uint32_t offset);

// "TextClear" to the text layer, when there is one.
void ClearMessageText(Layer* layer);

// ---- Text (MessageText.cpp) ----
constexpr int kLineBytes = 44;         // a line breaks once more bytes than this are typed
constexpr int kLineHeight = 32;        // pen y step of a line break
constexpr int kTextLayerHeight = 200;  // characters whose pen y is at or below this are not drawn
constexpr uint16_t kSpeakerLineMark = 0x8194;  // "＃" first: a speaker-name line
constexpr uint16_t kLineBreakMark = 0x8190;    // "＄"

// 2 for a lead byte, else 1.
int CharacterBytes(uint8_t first);
// The length of the readable text: up to the first zero byte within `limit`
// bytes, cut before a lead byte without a valid trail.
int32_t MessageTextLength(const char* text, size_t limit);
// The two-byte character at `index` of a readable text of `length` bytes,
// or 0 when the character there is a single byte or the text has ended.
uint16_t WideCharacterAt(const char* text, int32_t length, int32_t index);
// When `text` (of `length` bytes) is a speaker line ("＃name"), keeps the
// name after the mark as the scenario's speakerName and answers true.
bool TakeSpeakerLine(ScenarioContext* scenario, const char* text, int32_t length);
// True for the 27 two-byte characters that may not begin a line (given as
// lead byte x 256 + trail byte).
bool IsLineEndCharacter(uint16_t character);

// Lays out the next character of the message (messageIndex) at the pen and
// steps the pen, breaking the line after "＄" or a full line. Nothing when
// the text has ended.
void LayOutCharacter(ScenarioContext* scenario, const char* text);

// The speaker-name table: 15 names, row n - 1 is speaker index n and row
// n - 1 of the name-plate picture.
constexpr int kSpeakerNameCount = 15;
extern const char* const SpeakerNameTable[kSpeakerNameCount];
// 1 + the row of the first table name equal to `name`, single-byte (ASCII)
// letters compared without case and two-byte characters exactly; 0 for no
// name or no match.
uint8_t SpeakerPlateOf(const char* name);
// Names compared character by character: a single byte without ASCII case,
// a two-byte character exactly (its trail byte may look like a letter).
bool SameName(const char* a, const char* b);

// ---- Backlog and chat log (Backlog.cpp) ----
constexpr int32_t kBacklogLimit = 250;
constexpr int32_t kChatLimit = 100;
constexpr int32_t kReadMarkEntries = 65536;

// Writes the backlog entry at index backlogCount (the count first brought
// into 0-250; a full backlog drops its oldest entry): the text of
// `textBytes` bytes (the message with its terminator, at most 256), the
// current speaker name and voice name.
void WriteBacklogEntry(GameContext* game, const ScenarioContext* scenario, const char* text, size_t textBytes);
// The same into the chat log at chatCount (0-100) with the speaker name as
// the poster.
void WriteChatEntry(GameContext* game, const ScenarioContext* scenario, const char* text, size_t textBytes);
// backlogCount + 1, kept in 0-250.
void RaiseBacklogCount(GameContext* game);

// The read mark of the current message number (0 outside the table), and
// setting it (nothing outside the table).
bool IsMessageRead(const ScenarioContext* scenario);
void MarkMessageRead(const ScenarioContext* scenario);

// Mode 3: the message typed, then its wait, one step a frame.
void UpdateMessage(GameContext* game, ScenarioContext* scenario, const char* messageText);
