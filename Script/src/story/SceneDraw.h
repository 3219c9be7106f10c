#pragma once
// The scene compositor: every frame, before the layer slots, the whole scene
// is drawn into the root layer from the scenario and game contexts in one
// fixed order -- background, panned picture, sprites (or the chat screen)
// and effect sprites, the topic and map selections, then, while the
// overlays are shown, the phone and mail, the message image, the time
// panel, the message window and the choices (with the sparkles over the
// hovered panel), then the eye-catches of the day and of the time, and last
// the colour flash.
//
// Every piece of a picture sheet chosen by a value of the scene (a time of
// day, a day, a place, a speaker, a topic round, a map, a chat icon, a
// frame of an animation) is drawn only when that piece lies inside the
// picture; a value that names no piece draws nothing. Alphas outside 0-255
// are saturated. The pass allocates nothing.
struct GameContext;
struct ScenarioContext;

// The whole pass; also advances the sprite motions, the effect sprites and
// the mail slide.
void DrawScene(GameContext* game, ScenarioContext* scenario);

// The click-wait icon by `clickWaitFrame`: 1-3 pieces stacked, the first
// piece on top, at the lower right of the message window.
void DrawClickWaitIcon(ScenarioContext* scenario);

// The highlight of window-menu button 1-11 (from the menu sheet's row at
// y 0) at the button's top-left corner, straight onto the root layer.
void DrawWindowMenuHighlight(ScenarioContext* scenario, int button);
