// The door of the driver: the top floor of the engine, just below the game
// modules. It drives a frame and a map's life (start-up, the main loop, the
// command line, keys, the saved config, the HUD, new/load/save of maps) and may
// call every engine folder below it; nothing in the engine calls up into it.
#pragma once

// The frame in its order of passes, the HUD, and the camera's placement.
#include "engine/driver/frame.h"
#include "engine/driver/hud.h"
#include "engine/driver/camera.h"
