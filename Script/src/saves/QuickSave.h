#pragma once
// The quick save (mode 26) and the quick load (mode 27): two small
// confirmation dialogs over the scene that write or read the one quick-save
// file, "save/q_savedata.dat", without a slot list, and return to the mode
// they were opened from. Their updates and draws are in the mode table
// (ModeStubs.h).

// The dialogs' teardown when their mode is left: the quick save destroys
// its sheet, thumbnail and samples, the quick load its sheet (its object's
// teardown releases slot 10).
void DestroyQuickSaveDialog();
void DestroyQuickLoadDialog();
