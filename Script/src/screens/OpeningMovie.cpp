// The opening movie (mode 25, scenario command 177): "op.mpg" plays in a
// movie layer over the scene until it ends or the right button or Control
// skips it, then a 1000 ms transition leads back into the scenario. Without
// a movie layer (no plug-in for the buffering mode, or a movie that did not
// load) there is nothing to wait for: the scenario goes on at once.
#include <mmsystem.h>
#include <velmoria/Display.h>
#include <velmoria/Layers.h>
#include <velmoria/Transition.h>

#include "screens/FrontEnd.h"
#include "core/GameContext.h"
#include "core/Input.h"
#include "core/LayerRules.h"
#include "core/ModeNumbers.h"
#include "screens/ScreenModes.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "core/ScreenObjects.h"
#include "core/Settings.h"

namespace {

enum MovieState : uint8_t { kCreate, kStartPlaying, kPlaying, kFinish, kWaitTransition };

Layer* CreateMovieLayer() {
  switch (GetBufferingMode()) {
    case 1:
    case 2: return CreateLayer(u"Pellam", 0, 0, 32, 32);
    case 3: return CreateLayer(u"Movie", 0, 0, 32, 32);
    default: return nullptr;
  }
}

intptr_t Send(Layer* layer, const char16_t* command, intptr_t param = 0) {
  if (layer == nullptr || layer->Invoke == nullptr) return 0;
  return layer->Invoke(layer, command, param, 0);
}

void SetLayerVisible(Layer* layer, int visible) {
  if (layer != nullptr && layer->SetVisible != nullptr) layer->SetVisible(layer, visible);
}

void Create(GameContext* game, ScreenObject* screen) {
  Layer* layer = CreateMovieLayer();
  if (layer != nullptr && LoadImageLayer(layer, kOpeningMoviePath) == 0) DestroyLayerPointer(&layer);
  if (layer == nullptr) {
    game->mode = kModeScenario;  // nothing to play: the scenario goes on
    return;
  }
  screen->movieLayer = layer;
  FillRectLayer(layer, nullptr, 0);
  SetLayerVisible(layer, 0);
  screen->state = kStartPlaying;
}

void StartPlaying(ScreenObject* screen) {
  Layer* layer = screen->movieLayer;
  Send(layer, u"Play");
  Send(layer, u"SetPosition", 0);
  screen->duration = static_cast<int32_t>(Send(layer, u"GetDuration"));
  SetLayerVisible(layer, 1);
  screen->state = kPlaying;
}

// The right button or Control skips the movie; the left button and Enter
// do not.
void Playing(ScreenObject* screen) {
  Layer* layer = screen->movieLayer;
  screen->x = static_cast<int32_t>(Send(layer, u"GetPosition"));
  const LatchedInput& in = Latched();
  if (in.right != 0 || in.control != 0) {
    ClearInput();
    Send(layer, u"Stop");
    screen->state = kFinish;
    return;
  }
  if (Send(layer, u"IsComplete") == 1) {
    Send(layer, u"Stop");
    screen->state = kFinish;
  }
}

void Finish(ScreenObject* screen) {
  SetTransitionType(0);
  BeginTransition(kMovieTransitionMs);
  DestroyLayerPointer(&screen->movieLayer);
  screen->state = kWaitTransition;
}

void WaitForTransition(GameContext* game) {
  const LatchedInput& in = Latched();
  if (in.left != 0 || in.control != 0 || Settings.shortFades != 0) {
    EndTransition();
    ClearInput();
  }
  if (WaitTransition() != 0) game->mode = kModeScenario;
}

}  // namespace

void OpOpeningMovie(GameContext* game, ScenarioContext* scenario, const ScenarioCommand&, uint32_t next, uint32_t) {
  scenario->commandPointer = scenario->scriptBase + next;
  game->mode = kModeOpeningMovie;
}

void UpdateOpeningMovie(GameContext* game, ScreenObject* screen) {
  switch (screen->state) {
    case kCreate: Create(game, screen); break;
    case kStartPlaying: StartPlaying(screen); break;
    case kPlaying: Playing(screen); break;
    case kFinish: Finish(screen); break;
    case kWaitTransition: WaitForTransition(game); break;
    default: break;
  }
}
