// The back ends are linked in by their own sources, whose definitions
// replace these. Without one, its buffering mode has no frame buffer and
// CreateFrameBuffer reports the failure.
#include "display/FrameBuffer.h"

__attribute__((weak)) FrameBuffer* NewFrameBufferGDI() { return nullptr; }
__attribute__((weak)) FrameBuffer* NewFrameBufferDirectX() { return nullptr; }
__attribute__((weak)) FrameBuffer* NewFrameBufferDirect3D() { return nullptr; }
