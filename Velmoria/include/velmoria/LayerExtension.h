#pragma once
// Layers of extending plug-ins (font, movie): the current layer module's
// template record with the plug-in's extension directly behind it.
//
// The block is laid out as
//   [ExtendedLayerPrefix][template record: templateSize bytes][extension]
// The template size is recorded in the prefix when the layer is made, so the
// extension is found at the same place for the whole life of the layer, even
// when the current layer module changes afterwards (asking
// GetTemplateLayerSize again on every call would then point into the wrong
// place). Everything here is inline: the block is allocated and freed by the
// plug-in that includes this header.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "velmoria/Layer.h"
#include "velmoria/Layers.h"

struct ExtendedLayerPrefix {
  size_t templateSize;  // offset of the extension from the record
  size_t reserved;      // keeps the record 16-byte aligned
};
static_assert(sizeof(ExtendedLayerPrefix) == 16);

// Offset of the extension behind a record of templateSize bytes: the record
// size rounded up so that the extension is pointer-aligned.
constexpr size_t ExtendedLayerOffset(size_t templateSize) {
  return (templateSize + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
}

// Makes a zero-filled block for the current module's template plus
// extensionSize bytes and fills the record with the template. Returns null
// when the current module has no template (size 0, or a template that leaves
// the record without a Release slot): such a layer could not be released.
// The template's Release, Draw and Invoke slots are stored in the extension
// head (which extensionSize must include).
inline Layer* CreateExtendedLayer(size_t extensionSize) {
  if (extensionSize < sizeof(LayerExtensionHead)) return nullptr;
  const int size = GetTemplateLayerSize();
  if (size < static_cast<int>(sizeof(Layer))) return nullptr;
  const size_t offset = ExtendedLayerOffset(static_cast<size_t>(size));
  void* block = std::calloc(1, sizeof(ExtendedLayerPrefix) + offset + extensionSize);
  if (block == nullptr) return nullptr;
  auto* prefix = static_cast<ExtendedLayerPrefix*>(block);
  prefix->templateSize = offset;
  auto* layer = reinterpret_cast<Layer*>(prefix + 1);
  GetTemplateLayer(layer);
  if (layer->Release == nullptr) {
    std::free(block);
    return nullptr;
  }
  auto* saved = reinterpret_cast<LayerExtensionHead*>(reinterpret_cast<char*>(layer) + offset);
  saved->savedRelease = layer->Release;
  saved->savedDraw = layer->Draw;
  saved->savedInvoke = layer->Invoke;
  return layer;
}

// The extension of a layer made by CreateExtendedLayer.
inline LayerExtensionHead* GetLayerExtension(Layer* layer) {
  if (layer == nullptr) return nullptr;
  const auto* prefix = reinterpret_cast<const ExtendedLayerPrefix*>(layer) - 1;
  return reinterpret_cast<LayerExtensionHead*>(reinterpret_cast<char*>(layer) +
                                               prefix->templateSize);
}

// Frees the block of a layer made by CreateExtendedLayer (after the saved
// Release has released the template's resources).
inline void FreeExtendedLayer(Layer* layer) {
  if (layer == nullptr) return;
  std::free(reinterpret_cast<ExtendedLayerPrefix*>(layer) - 1);
}
