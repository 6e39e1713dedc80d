// The renderer core: GL probe and render path, textures, texture slots,
// combiners, shaders, fonts, the camera's state and view, the view state and
// pass flags every drawing floor reads, fog and the fog ramp, render targets,
// cube maps and the environment-map probes, the console's drawing, and the
// background and progress screens drawn outside a frame.
#pragma once
#include "util/geom.h"
#include "engine/render/glprobe.h"
#include "engine/render/texture.h"
#include "engine/render/combiner.h"
#include "engine/render/font.h"
#include "engine/render/shader.h"
#include "engine/render/materials.h"
#include "engine/render/texslot.h"
#include "engine/render/camera.h"
#include "engine/render/view.h"
#include "engine/render/fog.h"
#include "engine/render/rendertarget.h"
#include "engine/render/envmap.h"
#include "engine/render/progress.h"

// ---------------------------------------------------------------------------
// GL probe and render path (glprobe.cpp)

void probeglextensions();
// only width, height and the anti-aliasing value are used
void setupgl(int w, int h, int colorbits, int depthbits, int fsaa);
void resetrenderswitches();

// ---------------------------------------------------------------------------
// The console (consoledraw.cpp), drawn by the HUD once a frame with the HUD's
// text projection set; returns the height used in the HUD's text coordinates.
int drawconsole(int w, int h);

