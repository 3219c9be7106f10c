#pragma once
// The quick save (mode 26) and the quick load (mode 27): two small
// confirmation dialogs over the scene that write or read the one quick-save
// file, "save/q_savedata.dat", without a slot list, and return to the mode
// they were opened from.
struct GameContext;
struct ScreenObject;

// The dialogs as the mode table runs them: one update and one draw (after
// the layer slots) a frame.
void UpdateQuickSaveDialog(GameContext* game, ScreenObject* screen);
void UpdateQuickLoadDialog(GameContext* game, ScreenObject* screen);
void DrawQuickSaveDialog(GameContext* game, ScreenObject* screen);
void DrawQuickLoadDialog(GameContext* game, ScreenObject* screen);

// The dialogs' teardown when their mode is left: the quick save destroys
// its sheet, thumbnail and samples, the quick load its sheet and releases
// slot 10.
void DestroyQuickSaveDialog();
void DestroyQuickLoadDialog();
