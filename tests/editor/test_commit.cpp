// The frame of an edit: the guard (edit mode, the box in view unless an
// entity is selected), the block's cells by row, column and layer, and the
// marking of a changed box with the commit that rebuilds only what it threw
// away.
#include "tests/editor/editfixture.h"
#include "engine/geometry/geometryinternal.h"
#include "tests/world/worldfixture.h"

namespace
{
    struct committest : edittest
    {
        int saved[4] = {vacubemax, vacubesize, vacubemin, filltjoints};

        void TearDown() override
        {
            freesubtreearrays(octroot);
            rootvertexarrays.shrink(0);
            vacubemax = saved[0];
            vacubesize = saved[1];
            vacubemin = saved[2];
            filltjoints = saved[3];
            edittest::TearDown();
        }

        // geometry in arrays of 32-cells
        static void build()
        {
            vacubemin = 0;
            vacubesize = 32;
            filltjoints = 0;
            buildvertexarrays();
        }
        static bool overlaps(const vertexarray *va, const ivec3 &o, const ivec3 &s)
        {
            for(int k = 0; k < 3; k++)
                if(va->cellorigin[k] >= o[k] + s[k] || va->cellorigin[k] + va->cellsize <= o[k]) return false;
            return true;
        }
        // whether the array lies in one of the box's three grown copies
        static bool inmarkedbox(const vertexarray *va, const boxheader &b)
        {
            for(int k = 0; k < 3; k++)
            {
                ivec3 o = b.boxorigin, s = b.boxextent * b.boxgrid;
                o[k] -= 1;
                s[k] += 2;
                if(overlaps(va, o, s)) return true;
            }
            return false;
        }
    };
}

TEST_F(committest, editguard)
{
    player.yaw = 90; // along +x
    player.pitch = 0;
    computevisibility(90, 90);
    struct
    {
        const char *what;
        bool editmode, skipview, entity;
        ivec3 origin, extent;
        const char *message; // null: allowed
    } cases[] = {
        {"outside edit mode", false, true, false, ivec3(512, 496, 512), ivec3(1, 2, 2), "operation only allowed in edit mode"},
        {"ahead", true, false, false, ivec3(512, 496, 512), ivec3(1, 2, 2), nullptr},
        {"behind", true, false, false, ivec3(352, 496, 512), ivec3(1, 2, 2), "selection not in view"},
        {"behind, view not asked", true, true, false, ivec3(352, 496, 512), ivec3(1, 2, 2), nullptr},
        {"behind, an entity selected", true, false, true, ivec3(352, 496, 512), ivec3(1, 2, 2), nullptr},
        {"across the eye's plane", true, false, false, ivec3(384, 496, 512), ivec3(4, 1, 1), nullptr},
    };
    for(auto &t : cases)
    {
        ineditmode = t.editmode;
        select(t.origin, t.extent, 8, 0);
        entcancel();
        if(t.entity) selectedents.append(0);
        edittestsupport::lines().clear();
        EXPECT_EQ(editguard(t.skipview), t.message != nullptr) << t.what;
        if(t.message)
        {
            EXPECT_EQ(printed(t.message), 1) << t.what;
            EXPECT_EQ(edittestsupport::lines().size(), 1u) << t.what;
        }
        else EXPECT_TRUE(edittestsupport::lines().empty()) << t.what;
    }
    entcancel();
}

TEST_F(committest, blockcellbyrowcolumnandlayer)
{
    // a box of 2 x 3 x 4 cells of 8 at (512, 496, 512)
    struct
    {
        int facing, x, y, z;
        ivec3 at;
    } cases[] = {
        {0, 1, 2, 0, ivec3(512, 504, 528)},  // -x: rows along y, columns along z
        {0, 1, 2, -1, ivec3(504, 504, 528)}, // just in front of the -x face
        {1, 0, 0, 0, ivec3(520, 496, 512)},  // +x: layer 0 is the far cell
        {1, 0, 0, -1, ivec3(528, 496, 512)},
        {1, 0, 0, 1, ivec3(512, 496, 512)},
        {5, 1, 2, -1, ivec3(520, 512, 544)}, // +z: rows along x, columns along y
        {2, 1, 2, -1, ivec3(528, 488, 520)}, // -y: rows along z, columns along x
    };
    for(auto &t : cases)
    {
        boxheader b{ivec3(512, 496, 512), ivec3(2, 3, 4), 8, t.facing};
        cube &c = blockcell(t.x, t.y, t.z, b, 8);
        EXPECT_EQ(lastfoundpos, t.at) << t.facing << " " << t.z;
        EXPECT_EQ(lastfoundsize, 8);
        EXPECT_EQ(&c, &findcubeat(t.at.x, t.at.y, t.at.z, 8));
    }
}

TEST_F(committest, azeroboxmarksnothing)
{
    build();
    dynarray<vertexarray *> before = vertexarrays;
    markchanged(boxheader{ivec3(512, 496, 512), ivec3(0, 0, 0), 8, 0}, false);
    EXPECT_FALSE(editschanged);
    markchanged(boxheader{ivec3(512, 496, 512), ivec3(0, 0, 0), 8, 0}, true);
    commitedits();
    ASSERT_EQ(vertexarrays.length, before.length);
    for(int i = 0; i < before.length; i++) EXPECT_EQ(vertexarrays[i], before[i]);
}

TEST_F(committest, markingfreesthearraysaroundtheboxandthecommitrebuildsthem)
{
    build();
    dynarray<vertexarray *> before = vertexarrays;
    ASSERT_GT(before.length, 4);
    // a wall cube: the arrays beside its faces go, those at its edges stay
    boxheader b{ivec3(512, 480, 528), ivec3(1, 1, 1), 16, 0};
    dynarray<vertexarray *> survivors;
    for(vertexarray *va : before)
        if(!inmarkedbox(va, b)) survivors.append(va);
    ASSERT_GT(survivors.length, 0);
    ASSERT_LT(survivors.length, before.length);
    markchanged(b, false);
    EXPECT_TRUE(editschanged);
    EXPECT_EQ(vertexarrays.length, survivors.length);
    for(vertexarray *va : survivors) EXPECT_GE(vertexarrays.find(va), 0);
    // the cubes in the box keep no lightmap of their own
    cube &wall = findcubeat(512, 480, 528, 0);
    ASSERT_NE(wall.extinfo, nullptr);
    EXPECT_EQ(wall.extinfo->lightsurfs, brightsurfaces);

    commitedits();
    EXPECT_FALSE(editschanged);
    EXPECT_EQ(vertexarrays.length, before.length);
    for(vertexarray *va : survivors) EXPECT_GE(vertexarrays.find(va), 0);
}

TEST_F(committest, mergedsurfacesaredroppedonceamarking)
{
    build();
    boxheader b{ivec3(512, 480, 512), ivec3(1, 4, 3), 16, 0};
    int merged = 0;
    for(vertexarray *va : vertexarrays)
        if(inmarkedbox(va, b)) va->buildflags |= 1, merged++;
    ASSERT_GT(merged, 1);
    markchanged(b, false);
    EXPECT_TRUE(mergesinvalidated);
    markchanged(b, true);
    EXPECT_FALSE(mergesinvalidated);
    EXPECT_FALSE(editschanged);
}

TEST_F(committest, acubebelowunitsizeismadesolid)
{
    cube &c = place(600, 600, 600, 1, cubeemptyword);
    c.subcubes = alloccubes(cubeemptyword);
    markchanged(boxheader{ivec3(600, 600, 600), ivec3(1, 1, 1), 2, 0}, false);
    EXPECT_EQ(c.subcubes, nullptr);
    EXPECT_TRUE(c.issolid());
    ASSERT_NE(c.extinfo, nullptr);
    EXPECT_EQ(c.extinfo->lightsurfs, brightsurfaces);
}

using dropsubtree = worldtest;

TEST_F(dropsubtree, clearsmergedataunlessthearrayhasnone)
{
    cube &c = place(512, 512, 512, 16, cubesolidword);
    addmergerec(c, 5, mergerec{1, 2, 3, 4});
    cubeextension *e = getcubeextension(c);
    e->mergedfaces = 1 << 5;
    e->vaslot = 3;
    e->lightsurfs = nullptr;
    dropsubtreegeom(octroot[7]);
    EXPECT_EQ(e->mergedfaces, 0);
    EXPECT_EQ(e->mergeroots, 0);
    EXPECT_EQ(e->mergerecs, nullptr);
    EXPECT_EQ(e->vaslot, -1);
    EXPECT_EQ(e->lightsurfs, brightsurfaces);

    // an array with neither merge flag keeps its subtree untouched
    cubeextension *top = getcubeextension(octroot[7]);
    top->vertarray = new vertexarray();
    e->mergedfaces = 1;
    dropsubtreegeom(octroot[7]);
    EXPECT_NE(top->vertarray, nullptr);
    EXPECT_EQ(e->mergedfaces, 1);
    top->vertarray->buildflags = 2;
    dropsubtreegeom(octroot[7]);
    EXPECT_EQ(top->vertarray, nullptr);
    EXPECT_EQ(e->mergedfaces, 0);
}
