// The movie layer: creation on the current module's template and the four
// replaced slots; every command that is not the movie's goes to the template.
#include "MovieLayer.h"

#include <new>

#include <velmoria/LayerExtension.h>

namespace pellam {

const WCHAR kMovieLayerClassId[] = u"Obrenta.Quellwater.MovieLayer";

namespace {

MovieLayerExtension* ExtensionOf(Layer* layer) {
  return reinterpret_cast<MovieLayerExtension*>(GetLayerExtension(layer));
}

int MovieLayerRelease(Layer* layer) {
  if (layer == nullptr) return 0;
  MovieLayerExtension* ext = ExtensionOf(layer);
  if (ext->controller->control != nullptr) ext->controller->control->Stop();
  if (ext->saved.savedRelease(layer) == 0) return 0;
  CloseMovieGraph(ext->controller);
  delete ext->controller;
  FreeExtendedLayer(layer);
  return 1;
}

const WCHAR* MovieLayerGetClassId() { return kMovieLayerClassId; }

// The newest frame goes into the texture here, on the drawing thread, before
// the template draws it.
int ForwardTemplateDraw(Layer* layer, Layer* destination, int dx, int dy, int dw, int dh, int sx, int sy, int sw,
                        int sh) {
  if (layer == nullptr) return 1;
  MovieLayerExtension* ext = ExtensionOf(layer);
  ext->controller->mailbox.Deliver(layer);
  ext->saved.savedDraw(layer, destination, dx, dy, dw, dh, sx, sy, sw, sh);
  return 1;
}

intptr_t MovieLayerInvoke(Layer* layer, const WCHAR* command, intptr_t param1, intptr_t param2) {
  if (layer == nullptr || command == nullptr) return 0;
  MovieLayerExtension* ext = ExtensionOf(layer);
  intptr_t result = 0;
  if (MovieCommand(ext->controller, layer, command, param1, param2, &result)) return result;
  return ext->saved.savedInvoke(layer, command, param1, param2);
}

}  // namespace

Layer* Instantiate(int x, int y, int width, int height) {
  // Null when the current layer module offers no template.
  Layer* layer = CreateExtendedLayer(sizeof(MovieLayerExtension));
  if (layer == nullptr) return nullptr;
  layer->SetPosition(layer, x, y);
  layer->SetSize(layer, width, height);
  MovieLayerExtension* ext = ExtensionOf(layer);
  ext->controller = new (std::nothrow) MovieControler;
  if (ext->controller == nullptr) {  // the layer cannot play: it is not made
    ext->saved.savedRelease(layer);
    FreeExtendedLayer(layer);
    return nullptr;
  }
  layer->Release = &MovieLayerRelease;
  layer->GetClassId = &MovieLayerGetClassId;
  layer->Draw = &ForwardTemplateDraw;
  layer->Invoke = &MovieLayerInvoke;
  return layer;
}

}  // namespace pellam
