// The font layer: creation on the current module's template, the four
// replaced slots and the text commands; every other command goes to the
// template.
#include "FontLayer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <velmoria/LayerExtension.h>

namespace glyphon {

const WCHAR kFontLayerClassId[] = u"Obrenta.Quellwater.GlyphonLayer";

namespace {

d3d9::ID3d9Manager* Manager = nullptr;

constexpr size_t kSetTextCapacity = 260;  // "SetText" keeps at most 259 characters

size_t Length(const WCHAR* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

void FreeText(FontLayerExtension* ext) {
  std::free(ext->text);
  ext->text = nullptr;
  ext->textLength = ext->textCapacity = 0;
}

// Appends to the text, growing its buffer geometrically so that a text that
// is never cleared costs linear time. False (text unchanged) when memory runs out.
bool AppendText(FontLayerExtension* ext, const WCHAR* add, size_t count) {
  const size_t needed = ext->textLength + count + 1;
  if (needed > ext->textCapacity) {
    const size_t capacity = std::max({needed, ext->textCapacity * 2, kSetTextCapacity});
    auto* grown = static_cast<WCHAR*>(std::realloc(ext->text, capacity * sizeof(WCHAR)));
    if (grown == nullptr) return false;
    ext->text = grown;
    ext->textCapacity = capacity;
  }
  std::memcpy(ext->text + ext->textLength, add, count * sizeof(WCHAR));
  ext->textLength += count;
  ext->text[ext->textLength] = 0;
  return true;
}

// Makes the layer fully transparent in the text's colour, through the
// layer's own Invoke so that the template fills its texture.
intptr_t Clear(Layer* layer, FontLayerExtension* ext) {
  return layer->Invoke(layer, u"FillRect", 0, intptr_t(ext->textColour & 0x00FFFFFF));
}

bool CreateFont(FontLayerExtension* ext) {
  // The face name is read from a copy that always ends within its field.
  ext->logFont.lfFaceName[LF_FACESIZE - 1] = 0;
  return ext->font->Create(ext->logFont.lfFaceName, ext->logFont.lfHeight,
                           ext->logFont.lfItalic != 0, false);
}

void SetDefaultLogFont(LOGFONTW* lf) {
  *lf = LOGFONTW{};
  lf->lfHeight = -32;
  lf->lfWeight = FW_NORMAL;
  lf->lfCharSet = SHIFTJIS_CHARSET;
  lf->lfOutPrecision = OUT_TT_PRECIS;
  const WCHAR face[] = u"ＭＳ ゴシック";
  for (size_t i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf->lfFaceName[i] = face[i];
}

int FontLayerRelease(Layer* layer) {
  if (layer == nullptr) return 0;
  FontLayerExtension* ext = ExtensionOf(layer);
  if (ext->saved.savedRelease(layer) == 0) return 0;
  FreeText(ext);
  if (ext->font != nullptr) ext->font->Destroy();
  ext->font = nullptr;
  FreeExtendedLayer(layer);
  return 1;
}

const WCHAR* FontLayerGetClassId() { return kFontLayerClassId; }

int ForwardTemplateDraw(Layer* layer, Layer* destination, int dx, int dy, int dw, int dh, int sx,
                        int sy, int sw, int sh) {
  if (layer == nullptr) return 1;
  ExtensionOf(layer)->saved.savedDraw(layer, destination, dx, dy, dw, dh, sx, sy, sw, sh);
  return 1;
}

intptr_t SetText(Layer* layer, FontLayerExtension* ext, const WCHAR* text) {
  FreeText(ext);
  ext->penX = ext->penY = 0;
  ext->text = static_cast<WCHAR*>(std::calloc(kSetTextCapacity, sizeof(WCHAR)));
  if (ext->text != nullptr) ext->textCapacity = kSetTextCapacity;
  Clear(layer, ext);
  if (text == nullptr) return 0;  // no sender passes none: an empty text
  DrawLayerText(layer, text);
  const size_t length = Length(text);
  const size_t kept = std::min(length, kSetTextCapacity - 1);
  if (ext->text != nullptr) {
    std::memcpy(ext->text, text, kept * sizeof(WCHAR));
    ext->text[kept] = 0;
    ext->textLength = kept;
  }
  return length > kept ? 80 : 0;  // 80: the copy was cut
}

intptr_t AddText(Layer* layer, FontLayerExtension* ext, const WCHAR* text) {
  if (text == nullptr) return 0;
  // When memory runs out the text stays as it was; the new part is drawn.
  AppendText(ext, text, Length(text));
  return DrawLayerText(layer, text);
}

intptr_t FontLayerInvoke(Layer* layer, const WCHAR* command, intptr_t param1, intptr_t param2) {
  if (layer == nullptr || command == nullptr) return 0;
  FontLayerExtension* ext = ExtensionOf(layer);
  const auto* text = reinterpret_cast<const WCHAR*>(param1);
  if (IsLayerCommand(command, u"SetText")) return SetText(layer, ext, text);
  if (IsLayerCommand(command, u"GetText")) return reinterpret_cast<intptr_t>(ext->text);
  if (IsLayerCommand(command, u"AddText")) return AddText(layer, ext, text);
  if (IsLayerCommand(command, u"SetTextPos")) {
    ext->penX = int32_t(param1);
    ext->penY = int32_t(param2);
    return 1;
  }
  if (IsLayerCommand(command, u"GetTextPos")) {
    if (param1 != 0) *reinterpret_cast<int*>(param1) = ext->penX;
    if (param2 != 0) *reinterpret_cast<int*>(param2) = ext->penY;
    return 1;
  }
  if (IsLayerCommand(command, u"SetTextColor")) {
    ext->textColour = uint32_t(param1);
    return 1;
  }
  if (IsLayerCommand(command, u"GetTextColor")) return intptr_t(ext->textColour);
  if (IsLayerCommand(command, u"SetShadowColor")) {
    ext->shadowColour = uint32_t(param1);
    return 1;
  }
  if (IsLayerCommand(command, u"GetShadowColor")) return intptr_t(ext->shadowColour);
  if (IsLayerCommand(command, u"SetFont")) {
    if (param1 == 0) return 0;
    std::memcpy(&ext->logFont, reinterpret_cast<const LOGFONTW*>(param1), sizeof(LOGFONTW));
    return CreateFont(ext) ? 1 : 0;
  }
  if (IsLayerCommand(command, u"GetFont")) return reinterpret_cast<intptr_t>(&ext->logFont);
  if (IsLayerCommand(command, u"SetMargin")) {
    ext->marginX = int32_t(param1);
    ext->marginY = int32_t(param2);
    return 1;
  }
  if (IsLayerCommand(command, u"GetMarginX")) return ext->marginX;
  if (IsLayerCommand(command, u"GetMarginY")) return ext->marginY;
  if (IsLayerCommand(command, u"TextClear")) {
    FreeText(ext);
    ext->penX = ext->penY = 0;
    return Clear(layer, ext) != 0 ? 1 : 0;
  }
  return ext->saved.savedInvoke(layer, command, param1, param2);
}

}  // namespace

FontLayerExtension* ExtensionOf(Layer* layer) {
  return reinterpret_cast<FontLayerExtension*>(GetLayerExtension(layer));
}

bool KeepManager(d3d9::ID3d9Manager* manager) {
  if (manager == nullptr || Manager != nullptr) return false;
  Manager = manager;
  return true;
}

d3d9::ID3d9Manager* KeptManager() { return Manager; }

void ForgetManagerForTests() { Manager = nullptr; }

Layer* Instantiate(int x, int y, int width, int height) {
  // Null when the current layer module offers no template.
  Layer* layer = CreateExtendedLayer(sizeof(FontLayerExtension));
  if (layer == nullptr) return nullptr;
  layer->SetPosition(layer, x, y);
  FontLayerExtension* ext = ExtensionOf(layer);
  ext->textColour = 0xFFFFFFFF;
  ext->shadowColour = 0xFF000000;
  SetDefaultLogFont(&ext->logFont);
  layer->Release = &FontLayerRelease;
  layer->GetClassId = &FontLayerGetClassId;
  layer->Draw = &ForwardTemplateDraw;
  layer->Invoke = &FontLayerInvoke;
  layer->SetSize(layer, width, height);
  ext->font = new (std::nothrow) Font;
  if (ext->font == nullptr) {  // the layer cannot draw text: it is not made
    ext->saved.savedRelease(layer);
    FreeExtendedLayer(layer);
    return nullptr;
  }
  CreateFont(ext);
  return layer;
}

}  // namespace glyphon
