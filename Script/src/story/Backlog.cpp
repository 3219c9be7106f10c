// The backlog and chat-log entries the messages leave, and the read marks
// (see Message.h). The counts may come from a save file, so each is brought
// into its range before an entry is written.
#include <algorithm>
#include <cstring>

#include "core/GameContext.h"
#include "story/Message.h"
#include "scenario/ScenarioContext.h"
#include "core/Settings.h"

namespace {

int32_t Clamped(int32_t count, int32_t limit) { return std::clamp<int32_t>(count, 0, limit); }

// Zeroes the field and copies at most its size less one byte of `text`
// (which need not be terminated within `bytes`).
void PutText(char (&field)[kTextField], const char* text, size_t bytes) {
  std::memset(field, 0, sizeof field);
  if (text == nullptr) return;
  std::memcpy(field, text, std::min(bytes, sizeof field));
}

void PutName(char (&field)[kTextField], const char* name) {
  std::memset(field, 0, sizeof field);
  if (name == nullptr) return;
  std::memcpy(field, name, strnlen(name, sizeof field - 1));
}

// Drops the oldest entry of full columns: entries 1 to count - 1 move down.
template <size_t Columns>
void DropOldest(char (*const (&columns)[Columns])[kTextField], int32_t count) {
  for (char(*column)[kTextField] : columns)
    std::memmove(column[0], column[1], static_cast<size_t>(count - 1) * kTextField);
}

bool InReadMarks(int32_t number) { return number >= 0 && number < kReadMarkEntries; }

}  // namespace

void WriteBacklogEntry(GameContext* game, const ScenarioContext* scenario, const char* text, size_t textBytes) {
  int32_t count = Clamped(game->backlogCount, kBacklogLimit);
  if (count >= kBacklogLimit) {
    char(*const columns[])[kTextField] = {game->backlogText, game->backlogSpeaker, game->backlogVoice};
    DropOldest(columns, count);
    --count;
  }
  game->backlogCount = count;
  PutText(game->backlogText[count], text, textBytes);
  PutName(game->backlogSpeaker[count], scenario->speakerName.get());
  std::memcpy(game->backlogVoice[count], scenario->voiceName, kTextField);
}

void WriteChatEntry(GameContext* game, const ScenarioContext* scenario, const char* text, size_t textBytes) {
  int32_t count = Clamped(game->chatCount, kChatLimit);
  if (count >= kChatLimit) {
    char(*const columns[])[kTextField] = {game->chatText, game->chatNames};
    DropOldest(columns, count);
    --count;
  }
  game->chatCount = count;
  PutText(game->chatText[count], text, textBytes);
  PutName(game->chatNames[count], scenario->speakerName.get());
}

void RaiseBacklogCount(GameContext* game) {
  game->backlogCount = Clamped(Clamped(game->backlogCount, kBacklogLimit) + 1, kBacklogLimit);
}

bool IsMessageRead(const ScenarioContext* scenario) {
  const int32_t number = scenario->messageNumber;
  return InReadMarks(number) && Settings.readMarks[number] != 0;
}

void MarkMessageRead(const ScenarioContext* scenario) {
  const int32_t number = scenario->messageNumber;
  if (InReadMarks(number)) Settings.readMarks[number] = 1;
}
