#pragma once
// The engine's built-in GDI layer: pixels in a 32-bit top-down DIB section.
#include <cstddef>
#include <cstdint>

#include <velmoria/Layer.h>

// The built-in layer's own data behind the common head.
struct DefaultLayerData {
  uint8_t* bits;          // first byte of the DIB's pixels, null without pixels
  RECT bounds;            // (0, 0, width, height) of the current pixels
  int32_t pitch;          // bytes per row: width × 4
  uint8_t** rows;         // owned table of row pointers, top row first
  HBITMAP bitmap;         // owned DIB section
  HGDIOBJ savedObject;    // the object "GetDC" displaced, restored by "DeleteDC"
  RECT sourceClip;        // Draw scratch when this layer is the destination
  RECT destinationClip;   // Draw scratch when this layer is the destination
};

struct DefaultLayerRecord {
  Layer layer;
  DefaultLayerData data;
};

// The class identifier of built-in layers.
extern const WCHAR kDefaultLayerClassId[];

// Writes the 23 slots, the initial head and empty module data into a record
// of at least DefaultLayerRecordSize() bytes; a null record is ignored.
void InitDefaultTemplate(Layer* record);
// Size in bytes of the built-in layer's record.
size_t DefaultLayerRecordSize();

// True for a built-in layer (known by its class identifier, so whichever
// copy of this code made it).
bool IsDefaultLayer(const Layer* layer);
// The pixels a built-in layer really has: its row table, the width and
// height of its pixels and the bytes between rows. False (outputs
// untouched) for any other layer; true with null rows for a built-in layer
// without pixels.
bool DefaultLayerPixels(Layer* layer, uint8_t*** rows, int* width, int* height, int* pitch);

// SetSize for a caller about to write every pixel of the layer: at the
// same size the pixels are kept instead of cleared. Only for a built-in
// layer made by this copy of the code whose SetSize slot is its own; false,
// with nothing done, for any other layer.
bool DefaultLayerResizeToOverwrite(Layer* layer, int width, int height);
// Clears a built-in layer's pixels to zero (nothing for any other layer).
void DefaultLayerClearPixels(Layer* layer);

// The built-in layer factory: a new layer at (x, y) of width × height.
Layer* CreateDefaultLayer(int x, int y, int width, int height);
