// Drawing a font layer's text into its own texture: lock it, lay the text
// out with the glyph renderer at the pen, unlock.
#include <d3d9.h>

#include "FontLayer.h"

namespace glyphon {

int DrawLayerText(Layer* layer, const WCHAR* text) {
  if (layer == nullptr || text == nullptr || text[0] == 0) return 0;
  FontLayerExtension* ext = ExtensionOf(layer);
  d3d9::ID3d9Manager* manager = KeptManager();
  if (manager == nullptr || ext->font == nullptr) return 0;
  IDirect3DDevice9* device = manager->GetDevice();
  if (device == nullptr) return 0;
  D3DDEVICE_CREATION_PARAMETERS creation{};
  if (FAILED(device->GetCreationParameters(&creation))) return 0;
  // The window's DC only selects the font and answers glyph questions.
  HDC dc = GetDC(creation.hFocusWindow);
  if (dc == nullptr) return 0;
  int pitch = 0, format = 0;
  void* bits = reinterpret_cast<void*>(layer->Invoke(layer, u"Lock",
                                                     reinterpret_cast<intptr_t>(&pitch),
                                                     reinterpret_cast<intptr_t>(&format)));
  if (bits == nullptr) {
    ReleaseDC(creation.hFocusWindow, dc);
    return 0;
  }
  int width = 0, height = 0;
  layer->Invoke(layer, u"GetLockSize", reinterpret_cast<intptr_t>(&width),
                reinterpret_cast<intptr_t>(&height));
  Font* font = ext->font;
  font->SetTarget(bits, pitch, format, width, height);
  font->Begin(dc);
  int32_t advance[2] = {0, 0};
  font->DrawString(advance, ext->penX, ext->penY, ext->textColour, text);
  ext->penX += advance[0];
  ext->penY += advance[1];
  font->End();
  layer->Invoke(layer, u"Unlock", 0, 0);
  ReleaseDC(creation.hFocusWindow, dc);
  return 1;
}

}  // namespace glyphon
