#pragma once
// Test seam of the rasteriser (not part of the device's interface).

namespace winport::raster::internal {

// While on, every draw takes the general span pipeline instead of the fast
// span routines its state allows; tests draw a scene both ways and compare
// the bytes. Process-wide.
void UseGeneralPathOnly(bool on);

// While off, the fast span routines keep to their SSE2 loops even where the
// processor has wider vectors (on by default). Process-wide.
void UseWideVectorLoops(bool on);

// While above 0, all work handed to ForEachBand, however small, is cut into
// bands of this many rows and shared out (0 by default: large work only, in
// bands sized for the threads). Process-wide.
void UseBandRows(int rows);

}  // namespace winport::raster::internal
