#pragma once
// The chat screen: for stretches of the story the scene becomes a social
// network's page -- a background with side panels and a column of four
// posts, each with its poster's icon. While chat mode is on, every message
// (opcode 0) is recorded in the chat log and shown as the newest post at the
// top of the column (mode 3, UpdateChatMessage below); the wheel
// scrolls back through older posts. Opcode 74 opens the screen through a
// transition (mode 18, UpdateChatOpen), opcode 75 closes it.
//
// Post texts and poster names are Shift-JIS; the log's counts and fields may
// come from a save file, so every count is brought into the log's range and
// every text is read only up to its field's end before use.
#include <cstddef>
#include <cstdint>

#include "scenario/ScenarioCommands.h"

struct GameContext;
struct ScenarioContext;

// 74: chat on (B = the page whose side-panel pictures are shown).
void OpChatOn(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
              uint32_t offset);
// 75: chat off; the window and time panel come back at the next scene change.
void OpChatOff(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
               uint32_t offset);

// The poster names (game data): row n - 1 is icon n of "handlename.bmp".
constexpr int kPosterNameCount = 13;
constexpr uint8_t kUnknownPosterIcon = kPosterNameCount + 1;
extern const char* const PosterNameTable[kPosterNameCount];
// 1 + the row of the first table name equal to `name` (single-byte letters
// without ASCII case, two-byte characters exactly), 14 for a name not in the
// table, 0 for no name. At most `limit` bytes of `name` are read.
uint8_t PosterIconOf(const char* name, size_t limit);

// Makes the four post layers anew (316 x 82 font layers, transparent, with
// the name font), the old ones destroyed first; the post then waits for the
// player (messagePhase 2). Returns true.
bool RestoreChatTextLayer(ScenarioContext* scenario);

// Clears the four post layers and icons, then lays out the posts `newest`,
// `newest` - 1, ... (stopping below 0, at most four layers, entries without
// text passed over) from the top. `newest` is brought into the log first.
void RedrawChatLog(GameContext* game, ScenarioContext* scenario, int32_t newest);

// ---- Modes ----
// Mode 3 while chat mode is on: the newest message typed as a post.
void UpdateChatMessage(GameContext* game, ScenarioContext* scenario, const char* messageText);
// Mode 18: the opening transition.
void UpdateChatOpen(GameContext* game, ScenarioContext* scenario);
