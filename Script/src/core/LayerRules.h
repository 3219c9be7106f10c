#pragma once
// How the module makes its layers, and the sixteen layer slots that screens
// draw their pictures through.
#include <windows.h>

#include <velmoria/Layer.h>

struct GameContext;

// An empty layer by the buffering mode: the current layer module in modes 1
// and 2, the texture plug-in in mode 3, none otherwise.
Layer* CreateRuleLayer(int x, int y, int width, int height);
// An empty layer of that size at (0, 0).
Layer* CreateSizedLayer(int width, int height);
// A font layer: "Tolva" in modes 1 and 2, "Glyphon" in mode 3, none otherwise.
Layer* CreateFontLayer(int x, int y, int width, int height);
// A picture layer: made 32 x 32, then sized by its picture. A picture that
// does not load (or a name that is not Shift-JIS) leaves the layer empty.
Layer* CreatePictureLayer(const char* path);
// Loads a picture into an existing layer; false when nothing was loaded.
bool LoadPicture(Layer* layer, const char* path);
// Destroys the layer, if any, and empties the pointer.
void DestroyLayerPointer(Layer** layer);

// Size of a layer; 0 for a null layer.
int LayerWidth(Layer* layer);
int LayerHeight(Layer* layer);

extern Layer* LayerSlots[16];  // kScreenLayerSlots
// Destroys the slot's layer, empties the slot and zeroes its placement;
// an empty slot is left alone.
void ReleaseLayerSlot(GameContext* game, int slot);
