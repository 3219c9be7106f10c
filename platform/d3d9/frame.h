#pragma once
// The back buffer's frame record. Clears and draws into the back buffer are
// not rasterised as they come: they are recorded, with every state, vertex
// and texture content they depend on, and drawn when the frame is complete
// (EndScene) or when anything is about to read the back buffer or change
// what a recorded draw reads. A frame is then compared with the one the
// back buffer holds:
//  - the same commands: nothing is drawn, the back buffer already holds it;
//  - some commands differ: only the rows the differing commands (of either
//    frame) can touch are drawn again, every command clipped to them;
//  - otherwise the whole frame is drawn.
// Rows are the unit because a row's pixels do not depend on which rows
// around it are drawn (the rasteriser solves each row from exact edge
// functions and starts each span from the triangle's planes), so a band
// drawn again is byte-identical to drawing the whole frame.
//
// Comparing frames is sound only for frames whose result does not depend on
// what the back buffer held before: a frame is compared when it starts with
// a clear of the whole back buffer and uses neither depth nor stencil (the
// frame buffer's frames do; a screen transition's do not, and are drawn
// whole).
//
// A texture's content is identified by a stamp, new at every lock, unlock,
// device context, update, copy and render-target write (Texture::stamp).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "d3d9/raster/raster.h"

namespace winport::d3d9 {

class Texture;

struct FrameCommand {
  enum class Kind : uint8_t { Clear, Draw };
  Kind kind = Kind::Draw;
  uint32_t keyOffset = 0, keyLength = 0;  // its bytes in FrameRecord::keys
  int32_t top = 0, bottom = 0;            // rows it may write, [top, bottom)
  raster::DrawState state;                // target, clip and (draws) every state
  // A draw.
  raster::Surface textureView;
  Texture* texture = nullptr;  // held while the command waits to be drawn
  raster::Primitive primitive = raster::Primitive::TriangleList;
  uint32_t primitiveCount = 0, firstVertex = 0;
  // A clear.
  uint32_t firstRect = 0, rectCount = 0, flags = 0, color = 0, stencil = 0;
  float z = 0;
};

struct FrameRecord {
  std::vector<FrameCommand> commands;
  std::vector<uint8_t> keys;  // what identifies each command's result
  std::vector<raster::Vertex> vertices;
  std::vector<raster::Rect> rects;
  bool fresh = false;  // starts with a clear of the whole target
  bool clean = true;   // no command uses depth or stencil

  bool empty() const { return commands.empty(); }
  void Reset();
  // Whether command i of this record and command j of `other` give the
  // same pixels.
  bool Same(size_t i, const FrameRecord& other, size_t j) const;
  void AppendKey(const void* bytes, size_t size);
};

// The rows [top, bottom) of `clip` that vertices could cover (with a row of
// margin either side); the whole clip for vertices out of the rasteriser's
// range.
void RowsOf(const raster::Vertex* vertices, size_t count, const raster::Rect& clip, int32_t* top, int32_t* bottom);

}  // namespace winport::d3d9
