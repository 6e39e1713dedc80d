// The HUD's drawing helpers that the shooter's HUD and its mode displays share.
#pragma once

namespace fps
{
    // an orthographic space of the given height, as wide as the screen's shape asks
    void hudspace(int w, int h, int height);
    void texturedquad(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1);
}
