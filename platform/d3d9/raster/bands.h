#pragma once
// The draw threads: a fixed pool that shares the rows of a large draw (or of
// a whole frame) out among the processors. A row's pixels do not depend on
// which rows around it are drawn (every span starts from the triangle's
// exact edge functions and planes), so a draw cut into bands of rows gives
// the same bytes as drawn whole, whatever thread draws which band; inside a
// band the draws keep their order.
//
// The pool's threads are plain threads of the process: they make no call of
// the platform, take no part in its virtual clock, and their waits are not
// the platform's waits. The thread that hands work out draws bands itself
// and returns only when every band is drawn; work too small to be worth
// handing out, work handed out from inside a band, and work handed out
// while another thread's is being drawn are drawn on the calling thread.
#include <cstdint>
#include <type_traits>

namespace winport::raster {

// Work of this many pixels or fewer is drawn on the calling thread.
constexpr int64_t kBandMinPixels = 24 * 1024;

// Calls band(context, top, bottom) for bands that together cover rows
// [top, bottom) once each, spread over the draw threads when `pixels` (an
// estimate of the pixels the work writes) makes it worth it.
using BandFn = void (*)(void* context, int32_t top, int32_t bottom);
void ForEachBand(int32_t top, int32_t bottom, int64_t pixels, BandFn band, void* context);

template <typename F>
void ForEachBand(int32_t top, int32_t bottom, int64_t pixels, F&& band) {
  using Band = std::remove_reference_t<F>;
  ForEachBand(
      top, bottom, pixels,
      [](void* c, int32_t t, int32_t b) { (*static_cast<Band*>(c))(t, b); },
      const_cast<void*>(static_cast<const void*>(&band)));
}

// The number of threads that draw (the caller's included). Set to 1 it
// turns the pool off; 0 (the default) gives one per processor the process
// may run on (counted once, the first time). Process-wide; the threads
// start when first needed.
int DrawThreads();
void SetDrawThreads(int count);

}  // namespace winport::raster
