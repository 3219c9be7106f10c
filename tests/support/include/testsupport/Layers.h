#pragma once
// Layers owned by a test: released through their own Release slot, and read
// row by row through their line buffer.
#include <cstdint>
#include <memory>

#include "velmoria/Layer.h"

namespace testsupport {

struct LayerDeleter {
  void operator()(Layer* layer) const {
    if (layer) layer->Release(layer);
  }
};
using LayerPtr = std::unique_ptr<Layer, LayerDeleter>;

// Row y of a layer that answers "GetLineBuffer" (32-bit pixels).
inline uint32_t* LayerRow(Layer* layer, int y) {
  auto** rows = reinterpret_cast<uint8_t**>(layer->Invoke(layer, u"GetLineBuffer", 0, 0));
  return rows ? reinterpret_cast<uint32_t*>(rows[y]) : nullptr;
}

}  // namespace testsupport
