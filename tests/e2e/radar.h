// The shooter's radar on a screenshot: where it lies on the screen sizes the
// tests use, and a count of the pixels of a colour in a part of it.
#pragma once
#include "harness.h"

namespace e2e
{
    // 640 x 480: x from 1800-space 2040, 80 pixels square
    const int radarx0 = 544, radary0 = 12, radarx1 = 624, radary1 = 92;
    // 1024 x 768: 128 pixels square
    const int bigx0 = 871, bigy0 = 20, bigx1 = 998, bigy1 = 147;

    // pixels of a rectangle near the colour
    inline int pixelsnear(const image &a, int x0, int y0, int x1, int y1, int r, int g, int b, int tol)
    {
        int n = 0;
        for(int y = y0; y < y1; y++)
            for(int x = x0; x < x1; x++) n += a.near(x, y, r, g, b, tol);
        return n;
    }
}
