#pragma once
// The font layer: the current layer module's template record (a texture
// layer) with this extension behind it, holding the text, its colours, the
// font description, the pen and the glyph renderer.
#include <cstddef>
#include <cstdint>

#include <windows.h>

#include <velmoria/D3d9Manager.h>
#include <velmoria/Layer.h>

#include "Font.h"

namespace glyphon {

struct FontLayerExtension {
  LayerExtensionHead saved;  // the template's Release, Draw and Invoke
  WCHAR* text;               // drawn since the last "SetText" or "TextClear", or null
  uint32_t textColour;
  uint32_t shadowColour;     // stored only
  LOGFONTW logFont;          // face name, height and italic flag are used
  int32_t marginX, marginY;  // stored only
  int32_t penX, penY;        // where the next text starts, in layer pixels
  Font* font;
  size_t textLength;         // characters in text (without the end)
  size_t textCapacity;       // characters text has room for (with the end)
};

extern const WCHAR kFontLayerClassId[];

// The manager kept by Initialize: the first one that is not null.
bool KeepManager(d3d9::ID3d9Manager* manager);
d3d9::ID3d9Manager* KeptManager();
void ForgetManagerForTests();

Layer* Instantiate(int x, int y, int width, int height);

// Draws text at the pen of a font layer and moves the pen; 0 when nothing
// could be drawn (no text, no device or window DC, the lock failed).
int DrawLayerText(Layer* layer, const WCHAR* text);

FontLayerExtension* ExtensionOf(Layer* layer);

}  // namespace glyphon
