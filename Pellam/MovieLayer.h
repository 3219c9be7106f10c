#pragma once
// The movie layer: the current layer module's template record (a texture
// layer) with this extension behind it, holding the movie controller.
#include <velmoria/Layer.h>

#include "MovieControler.h"

namespace pellam {

struct MovieLayerExtension {
  LayerExtensionHead saved;  // the template's Release, Draw and Invoke
  MovieControler* controller;  // owned
};

extern const WCHAR kMovieLayerClassId[];

Layer* Instantiate(int x, int y, int width, int height);

}  // namespace pellam
