#pragma once
// The engine library's exported interface.
#include "velmoria/DebugInfo.h"
#include "velmoria/Display.h"
#include "velmoria/Layer.h"
#include "velmoria/Layers.h"
#include "velmoria/Modules.h"
#include "velmoria/Scripter.h"
#include "velmoria/Stream.h"
#include "velmoria/Transition.h"
