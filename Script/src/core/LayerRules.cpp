/*
 * Makes, fills, measures and destroys layers, with the buffering mode deciding which module a new
 * layer comes from. Creation may yield null, and the loading and size helpers accept that, so
 * callers can chain them unchecked. LayerSlots is shared by the screens, and each slot's placement
 * lives separately in the game context, so releasing a slot has to reset both.
 */
#include "core/LayerRules.h"

#include <string>

#include <velmoria/Display.h>
#include <velmoria/Layers.h>

#include "core/GameContext.h"
#include "core/Text.h"

Layer* LayerSlots[16] = {};

namespace {
Layer* CreateByMode(const WCHAR* sharedModule, const WCHAR* textureModule, int x, int y, int width,
                    int height) {
  const int mode = GetBufferingMode();
  if (mode == 1 || mode == 2) return CreateLayer(sharedModule, x, y, width, height);
  if (mode == 3) return CreateLayer(textureModule, x, y, width, height);
  return nullptr;
}
}  // namespace

Layer* CreateRuleLayer(int x, int y, int width, int height) {
  return CreateByMode(nullptr, u"Prismet", x, y, width, height);
}

Layer* CreateSizedLayer(int width, int height) { return CreateRuleLayer(0, 0, width, height); }

Layer* CreateFontLayer(int x, int y, int width, int height) {
  return CreateByMode(u"Tolva", u"Glyphon", x, y, width, height);
}

bool LoadPicture(Layer* layer, const char* path) {
  if (layer == nullptr) return false;
  std::u16string wide;
  if (!ToWidePath(path, &wide)) return false;
  return LoadImageLayer(layer, wide.c_str()) != 0;
}

// The load result is dropped: the caller gets the layer even when the picture fails, and null only
// when creation itself gave none.
Layer* CreatePictureLayer(const char* path) {
  Layer* layer = CreateRuleLayer(0, 0, 32, 32);
  LoadPicture(layer, path);
  return layer;
}

void DestroyLayerPointer(Layer** layer) {
  if (*layer == nullptr) return;
  // The caller's pointer is emptied before the destroy call, so nothing running during it can
  // reach the dying layer through that pointer.
  Layer* doomed = *layer;
  *layer = nullptr;
  DestroyLayer(doomed);
}

int LayerWidth(Layer* layer) { return layer != nullptr && layer->GetWidth ? layer->GetWidth(layer) : 0; }
int LayerHeight(Layer* layer) { return layer != nullptr && layer->GetHeight ? layer->GetHeight(layer) : 0; }

void ReleaseLayerSlot(GameContext* game, int slot) {
  if (slot < 0 || slot >= kScreenLayerSlots || LayerSlots[slot] == nullptr) return;
  DestroyLayerPointer(&LayerSlots[slot]);
  // The layer is already gone here, so a null game skips only the placement reset.
  if (game == nullptr) return;
  game->slotDstX[slot] = game->slotDstY[slot] = game->slotDstW[slot] = game->slotDstH[slot] = 0;
  game->slotSrcX[slot] = game->slotSrcY[slot] = game->slotSrcW[slot] = game->slotSrcH[slot] = 0;
  game->slotAlpha[slot] = 0;
}
