// Lightmap pages for the lightmap tests: GLSL-sized textures, no pages before
// a test and none left after it.
#pragma once
#include <gtest/gtest.h>
#include <string.h>
#include "engine/geometry/geometryinternal.h"
#include "engine/world/world.h"
#include "engine/render/render.h"

// Gives each lightmap test fixed size and packing settings. Pages arise in two ways: place fills
// the shared lumel and direction buffers through setcurrent and passes them to packlightmap, while
// addpage appends a uniformly filled page without packing.
struct lightmaps : ::testing::Test
{
    int oldhw = 0, oldmax = 0, oldpath = 0;
    void SetUp() override
    {
        freelightmaps();
        oldhw = hwtexsize;
        oldmax = maxtexsize;
        oldpath = renderpath;
        hwtexsize = 2048;
        maxtexsize = 0;
        renderpath = pathglsl;
        batchlightmaps = 4;
        roundlightmaptex = 4;
        convertlms = 1;
        lightcompress = 3;
        curmapheader.ambient = 25;
    }
    void TearDown() override
    {
        freelightmaps();
        hwtexsize = oldhw;
        maxtexsize = oldmax;
        renderpath = oldpath;
    }

    // the current lightmap: w x h lumels of one colour (and direction)
    static void setcurrent(int w, int h, uint8_t v, uint8_t dir = 255)
    {
        lmcurwidth = w;
        lmcurheight = h;
        memset(lumelbuffer, v, w * h * 3);
        for(int i = 0; i < w * h; i++)
        {
            // Three bytes per lumel, as for the colours: lumel 2 takes bytes 6 to 8.
            lightdirbuffer[i * 3] = lightdirbuffer[i * 3 + 1] = 128;
            lightdirbuffer[i * 3 + 2] = dir;
        }
    }
    static lightsurface place(int kind, int w, int h, uint8_t v, uint8_t dir = 255)
    {
        setcurrent(w, h, v, dir);
        lightsurface s = {};
        // The size must fit a byte: 256 would be stored as 0 although setcurrent filled 256
        // columns.
        s.lmwidth = uint8_t(w);
        s.lmheight = uint8_t(h);
        packlightmap(kind, s);
        return s;
    }
    static lmpage &addpage(int kind, uint8_t fill)
    {
        lmpage *p = new lmpage;
        p->lmkind = kind;
        memset(p->lmdata, fill, lmpagebytes);
        // The list holds the pointer, so the returned reference survives the list growing.
        lmpages.append(p);
        return *p;
    }
    // Rows lie end to end, so x equal to lmpagesize would reach the next row's first lumel.
    static uint8_t *lumel(lmpage &p, int x, int y) { return &p.lmdata[(y * lmpagesize + x) * 3]; }
};
