// Shared GL state of the frame and the drawing passes: the fog settings, the
// fog ramp, the fog plane of the shaders, the depth offset of coplanar
// geometry and the oblique near plane of water views.
#pragma once
#include "engine/render/glprobe.h"
#include "util/geom.h"

extern int fog, fogcolour, reflectclip;
extern float polygonoffsetfactor, polygonoffsetunits, depthoffset;

// the water plane whose view is being drawn; 1e16 while none is
extern float reflectz;
// the oblique-clip projection of the current water view
extern float clipmatrix[16];
// a water view with the oblique clip is being drawn
bool reflectingview();

// The 1D ramp of the depth fog below water, made on first use; the GL reset
// frees it.
void makefogramp();
unsigned int fogramptexture();
void bindfogramp(); // on the current unit
void freefogramp();

// the shader parameters "fogselect" and "fogplane"; scale and offset 0 give
// distance fog, otherwise fog by depth below z = offset
void loadfogplane(float scale, float offset, bool immediate, float selecty = 0, float selectz = 0);
void loadfogplanev(const float plane[4], bool immediate);

// mode is the polygon-offset capability, e.g. GL_POLYGON_OFFSET_FILL
void pushdepthoffset(GLenum mode);
void popdepthoffset(GLenum mode);

// the frame's projection with its near plane replaced by the world plane
// a·x + b·y + c·z + d = 0 (column-major, as GL reads it)
void obliqueclipmatrix(float a, float b, float c, float d, float out[16]);
void pushprojection(const float matrix[16]);
void popprojection();
