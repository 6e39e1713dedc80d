// The renderer core: GL probe and render path, textures, texture slots,
// combiners, shaders, fonts, the frame driver, the camera, fog, the HUD, render
// targets, shadow maps, scene captures and environment maps; and the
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
#include "engine/render/fog.h"
#include "engine/render/frame.h"
#include "engine/render/hud.h"
#include "engine/render/rendertarget.h"
#include "engine/render/shadowmap.h"
#include "engine/render/capture.h"
#include "engine/render/envmap.h"
#include "engine/render/progress.h"

// ---------------------------------------------------------------------------
// GL probe and render path (glprobe.cpp)

void probeglextensions();
// only width, height and the anti-aliasing value are used
void setupgl(int w, int h, int colorbits, int depthbits, int fsaa);
void resetrenderswitches();

