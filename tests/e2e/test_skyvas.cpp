// The sky surfaces of the vertex arrays, drawn with the renderer's own code
// in a window: the counts and faces gathered on the way, what is drawn with
// and without the border sky, arrays the sky may skip, and the walk of a
// water reflection.  The map is an empty one (its border is open sky) with a
// block whose faces carry the sky slot.
#include <gtest/gtest.h>
#include <math.h>
#include <string>
#include <vector>
#include "harness.h"
#include "glchild.h"
#include "engine/core/core.h"
#include "engine/geometry/geometry.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/shell/leastmodule.h"
#include "engine/world/world.h"
#include "engine/world/map.h"
#include "engine/driver/driver.h"

namespace
{
    const int shotw = 320, shoth = 240;

    void put(const std::string &key, long value) { e2e::childput(key, value); }

    // a block of sky faces from z0 to z1, in front of a camera at (400, 512, eyez) looking along +x
    // closed: walls and a roof 64 thick keep the border's sky out
    bool openworld(dynent &camera, leastmodule::engineentities &ents, int z0, int z1, bool closed = false)
    {
        if(!e2e::openrenderer(shotw, shoth, 0, false)) return false;
        gameentities = &ents;
        cameraent = playerent = &camera;
        createemptymap(10, true, "");
        if(closed)
            for(int z = 512; z < 1024; z += 64)
                for(int y = 0; y < 1024; y += 64)
                    for(int x = 0; x < 1024; x += 64)
                        if(x == 0 || y == 0 || x == 960 || y == 960 || z == 960) findcubeat(x, y, z, 64).setshape(cubesolidword);
        for(int z = z0; z < z1; z += 16)
            for(int y = 480; y < 544; y += 16)
                for(int x = 600; x < 632; x += 16)
                {
                    cube &c = findcubeat(x, y, z, 16);
                    c.setshape(cubesolidword);
                    for(uint16_t &t : c.facetex) t = 0;
                }
        // and in the open world a patch of sky on the ground, in the lower half's cells
        if(!closed)
            for(int y = 496; y < 528; y += 16)
                for(int x = 400; x < 432; x += 16) findcubeat(x, y, 496, 16).facetex[5] = 0;
        validatecubes(octroot, worldspan / 2);
        rebuildworldgeometry(true);
        return true;
    }

    void look(dynent &camera, float eyez, float pitch)
    {
        camera.pos = vec3(400, 512, eyez);
        camera.yaw = 90;
        camera.pitch = pitch;
        glViewport(0, 0, shotw, shoth);
        float fovy = 75, aspect = float(shotw) / shoth;
        float fovx = 2 * atanf(tanf(fovy * float(M_PI) / 360) * aspect) * 180 / float(M_PI);
        setperspective(fovy, aspect, 2048, false, false, false);
        setcameraview();
        computevisibility(fovx, fovy);
    }

    // the sky surfaces in white on black; the white pixels
    long drawsky(bool explicitonly, bool &drawn)
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFogf(GL_FOG_START, 5000);
        glFogf(GL_FOG_END, 10000);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_CULL_FACE);
        glColor3f(1, 1, 1);
        drawn = drawskyvas(explicitonly);
        std::vector<unsigned char> p(size_t(shotw) * shoth * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, shotw, shoth, GL_RGB, GL_UNSIGNED_BYTE, p.data());
        long n = 0;
        for(size_t i = 0; i < p.size(); i += 3) n += p[i] > 128;
        return n;
    }

    void putcounts(const std::string &prefix)
    {
        put(prefix + ".border", borderskydrawn);
        put(prefix + ".explicit", explicitskydrawn);
        put(prefix + ".faces", skyfacesseen);
        put(prefix + ".floor", skyfloorseen);
    }

    int glstate()
    {
        GLint depth = 0, buffer = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        if(capvbo) glGetIntegerv(GL_ARRAY_BUFFER_BINDING_ARB, &buffer);
        return depth * 100 + (glIsEnabled(GL_VERTEX_ARRAY) ? 10 : 0) + (buffer ? 1 : 0);
    }

    int skybody()
    {
        dynent camera;
        leastmodule::engineentities ents;
        if(!openworld(camera, ents, 512, 640)) return 1;
        // looking up past the world's top: no array in view
        look(camera, 2000, 90);
        put("none.visible", visiblehead ? 1 : 0);
        int before = glstate();
        bool drawn = true;
        drawskyvas(false);
        drawn = drawskyvas(true);
        put("none.drawn", drawn);
        put("none.state", glstate() == before);
        put("none.last", lastskyarray ? 1 : 0);

        look(camera, 560, 10);
        int base = extravertcount;
        long all = drawsky(false, drawn);
        put("all.drawn", drawn);
        put("all.pixels", all);
        put("all.verts", extravertcount - base);
        putcounts("all");
        base = extravertcount;
        long onlyexplicit = drawsky(true, drawn);
        put("explicit.pixels", onlyexplicit);
        put("explicit.verts", extravertcount - base);
        putcounts("explicit");
        put("state", glstate() == before);

        // an array hidden twice whose sky covers its cell is left out
        vertexarray *block = nullptr;
        for(vertexarray *va = visiblehead; va; va = va->nextvisible)
            if(va->explicitskycount) block = va;
        if(!block) return 2;
        block->occlusionstate = 2;
        block->skyfacemask |= 0x80;
        drawsky(true, drawn);
        put("hidden.explicit", explicitskydrawn);
        block->skyfacemask &= ~0x80;
        drawsky(true, drawn);
        put("uncovered.explicit", explicitskydrawn);
        block->occlusionstate = 0;

        // a reflection walks the tree, not the visible list, above the water plane
        look(camera, 560, 10);
        visiblehead = nullptr;
        inreflectpass = true;
        reflectz = 0;
        drawsky(false, drawn);
        putcounts("reflect");
        reflectz = 512;
        drawsky(false, drawn);
        put("reflecthigh.explicit", explicitskydrawn);
        reflectz = 2000;
        long pixels = drawsky(false, drawn);
        put("reflectabove.drawn", drawn);
        put("reflectabove.pixels", pixels);
        inreflectpass = false;
        return 0;
    }

    // the block floating above the eye: its sky needs no floor below it
    int floorbody()
    {
        dynent camera;
        leastmodule::engineentities ents;
        if(!openworld(camera, ents, 704, 768, true)) return 1;
        look(camera, 560, 30);
        bool drawn;
        drawsky(true, drawn);
        putcounts("high");
        look(camera, 720, 10);
        drawsky(true, drawn);
        putcounts("level");
        return 0;
    }
}

TEST(skyvas, countsdrawsandwalks)
{
    e2e::childreport r = e2e::runglchild(skybody);
    ASSERT_EQ(r.status, 0) << r.text();
    EXPECT_EQ(r["none.visible"], "0") << r.text();
    EXPECT_EQ(r["none.drawn"], "0");
    EXPECT_EQ(r["none.state"], "1") << "no GL state changed";
    EXPECT_EQ(r["none.last"], "0");

    EXPECT_EQ(r["all.drawn"], "1");
    EXPECT_GT(r.num("all.border"), 0) << "the open border";
    EXPECT_GT(r.num("all.explicit"), 0) << "the block";
    // explicit only counts the border too, but draws the block alone
    EXPECT_EQ(r["explicit.border"], r["all.border"]);
    EXPECT_EQ(r["explicit.explicit"], r["all.explicit"]);
    EXPECT_EQ(r.num("all.verts"), r.num("all.border") / 3 + r.num("all.explicit") / 3) << r.text();
    EXPECT_EQ(r.num("explicit.verts"), r.num("all.explicit") / 3);
    EXPECT_GT(r.num("explicit.pixels"), 0);
    EXPECT_LT(r.num("explicit.pixels"), r.num("all.pixels"));
    EXPECT_EQ(r["state"], "1");
    // the block's sides go down to 512, below the eye: the whole box is needed
    EXPECT_EQ(r["all.floor"], "0");
    EXPECT_EQ(r.num("all.faces") & 0x3F, r.num("all.faces"));

    EXPECT_LT(r.num("hidden.explicit"), r.num("all.explicit")) << r.text();
    EXPECT_EQ(r["uncovered.explicit"], r["all.explicit"]);

    EXPECT_GT(r.num("reflect.explicit"), 0) << "found without the visible list";
    EXPECT_GT(r.num("reflect.border"), 0);
    EXPECT_LT(r.num("reflecthigh.explicit"), r.num("reflect.explicit")) << "cells below the water plane are skipped";
    EXPECT_EQ(r["reflectabove.drawn"], "0");
    EXPECT_EQ(r["reflectabove.pixels"], "0");
}

TEST(skyvas, floorfromsidesurfacesaboveandbelowtheeye)
{
    e2e::childreport r = e2e::runglchild(floorbody);
    ASSERT_EQ(r.status, 0) << r.text();
    EXPECT_EQ(r["high.border"], "0") << r.text();
    EXPECT_EQ(r["high.floor"], "704") << r.text();
    EXPECT_EQ(r["level.floor"], "0") << "the eye at or above the block's lowest sky";
}
