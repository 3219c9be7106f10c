#pragma once
// The stage routines of the general pipeline, each instantiated per value
// of the state it depends on; these pick the instance for a state value.
#include "pipeline.h"

namespace winport::raster::detail {

bool Passes(Compare func, uint32_t a, uint32_t b);  // a FUNC b; unknown functions pass
AddressFn SelectAddress(Address mode);               // unknown modes wrap
bool SelectFetch(Format format, FetchFn& point, FetchFn& linear);
CombineFn SelectCombine(TextureOp op);               // unknown operations modulate
CombineFn SelectArg1();
DepthStencilFn SelectDepthStencil(Compare depthFunc, bool depthWrite);
FactorFn SelectFactor(Blend factor, bool source);    // unknown factors: ONE for a source, ZERO for a destination
BlendOpFn SelectBlendOp(BlendOp op);                 // unknown operations add

}  // namespace winport::raster::detail
