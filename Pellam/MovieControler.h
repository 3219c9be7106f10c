#pragma once
// The movie controller of a movie layer: the filter graph that plays the
// movie into the layer, its transport and time commands and the completion
// flag.
#include <cstdint>

#include <dshow.h>

#include <velmoria/Layer.h>

#include "FrameMailbox.h"
#include "MovieRenderer.h"

namespace pellam {

struct MovieControler {
  IGraphBuilder* graph = nullptr;
  IMediaControl* control = nullptr;
  IMediaPosition* position = nullptr;
  IMediaEvent* events = nullptr;
  MovieRenderer* renderer = nullptr;  // one reference held
  uint8_t complete = 0;               // 1 once EC_COMPLETE was seen
  FrameMailbox mailbox;               // frames from the renderer to the layer
};

extern const WCHAR kErrorSource[];

// Builds the graph that plays path into layer (with its sound when `sound`).
// 0 on success; otherwise the failure was reported and the controller holds
// no graph.
HRESULT BuildMovieGraph(MovieControler* c, const WCHAR* path, Layer* layer, bool sound);
// Stops and releases the graph; `complete` is kept.
void CloseMovieGraph(MovieControler* c);
// Takes every queued event; `complete` becomes 1 at EC_COMPLETE. A
// controller without a working graph answers 1: nothing is left to wait for.
uint8_t PollMovieComplete(MovieControler* c);

// The movie layer's own commands; false when the command
// is not one of the movie's (it then goes to the template).
bool MovieCommand(MovieControler* c, Layer* layer, const WCHAR* command, intptr_t param1, intptr_t param2,
                  intptr_t* result);

}  // namespace pellam
