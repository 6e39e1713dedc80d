// Material faces of synthetic material cubes: collection, merging per plane,
// and the annotation of vertex arrays (water bodies, depth, falls, glass).
#include "tests/world/worldfixture.h"
#include "engine/world/map.h"
#include "engine/driver/driver.h"
#include "engine/geometry/geometry.h"
#include "engine/geometry/geometry.h"
#include "engine/render/glprobe.h"

// Faces are built by hand or collected from cubes placed in a synthetic world, sorted and merged,
// then copied into a vertex array whose annotated fields are compared with worked values. The
// order matters: collection looks at neighbouring cubes, so they must be placed first, and merging
// has to happen before the copy. Annotation reads the world's global list of vertex arrays from a
// given index onward, so arrays added earlier in a test can take part. The merge and cube map
// settings are globals too, saved and restored around each test.
extern int vertwater;

namespace
{
    // an upward face of the given size whose x runs along ext2 and y along ext1
    matface top(int material, int x, int y, int z, int size)
    {
        // An orientation holds the axis in its upper bits and the side in its lowest: 5 is axis 2
        // (z), positive side, and 4 is the underside on the same axis.
        return matface(material, 5, ivec3(x, y, z), size, size);
    }

    struct matsurfaces : worldtest
    {
        // GoogleTest constructs a new fixture for each test, so these initialisers capture the
        // settings before the test body changes them.
        int oldoptmats = optmats, oldvertwater = vertwater;
        bool oldcubemap = capcubemap;

        void TearDown() override
        {
            // The list owns its arrays here: each entry must come from new and its faces from
            // new[], as addva makes them, since both are freed for whatever the list holds.
            for(vertexarray *va : vertexarrays)
            {
                delete[] va->matsurfaces;
                delete va;
            }
            // Emptied before the base teardown runs, so that nothing later can follow a pointer to
            // a freed array.
            vertexarrays.shrink(0);
            optmats = oldoptmats;
            vertwater = oldvertwater;
            capcubemap = oldcubemap;
            worldtest::TearDown();
        }

        // a vertex array holding these faces, appended to the world's list
        vertexarray *addva(const dynarray<matface> &faces)
        {
            vertexarray *va = new vertexarray();
            // An empty list still gets room for one face, while matsurfcount stays 0.
            va->matsurfaces = new matface[faces.length > 0 ? faces.length : 1];
            // The faces are copied, so merging or changing the source list afterwards does not
            // reach the vertex array.
            for(int i = 0; i < faces.length; i++) va->matsurfaces[i] = faces[i];
            va->matsurfcount = faces.length;
            vertexarrays.append(va);
            return va;
        }

        // the faces of every placed material cube, as the builder collects them
        static void collect(const ivec3 *origins, int n, int size, dynarray<matface> &out)
        {
            for(int i = 0; i < n; i++)
            {
                // The visibility masks start at zero for each cube and are dropped afterwards; the
                // tests that use this helper look at the faces alone.
                uint8_t vis = 0, mask = 0;
                cube &c = findcubeat(origins[i].x, origins[i].y, origins[i].z, size);
                collectmatfaces(c, origins[i].x, origins[i].y, origins[i].z, size, out, vis, mask);
            }
        }

        static int merge(dynarray<matface> &faces)
        {
            // Merging works in place and returns how many faces remain at the front; shrinking
            // cuts off the leftover tail.
            faces.shrink(mergematfaces(faces.data, faces.length));
            return faces.length;
        }
    };
}

TEST_F(matsurfaces, acubeyieldsonefaceperorientationfromthefirstgroupthatshowsit)
{
    // The expected values are indexed by orientation. 0x81 is water's 1 with the edit-only bit
    // 0x80 added, so water shows a plain face on five sides and an edit-only one underneath
    // (orientation 4). Clip and death on their own carry that bit on all six sides.
    struct { int mat; int expected[6]; uint8_t masks; } cases[] = {
        {materialwater, {1, 1, 1, 1, 0x81, 1}, 0},
        // the volume group wins over death
        {materiallava | materialdeath, {2, 2, 2, 2, 0x82, 2}, 0},
        {materialglass | materialclip, {3, 3, 3, 3, 3, 3}, 0x3F},
        {materialclip, {0x90, 0x90, 0x90, 0x90, 0x90, 0x90}, 0},
        {materialdeath, {0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0}, 0},
    };
    for(auto &t : cases)
    {
        // A new world for each case keeps the previous case's cube from being there as well.
        makeworld(10, cubeemptyword);
        cube &c = place(64, 128, 256, 16, cubeemptyword);
        setmaterial(c, t.mat);
        dynarray<matface> faces;
        uint8_t vis = 0, mask = 0;
        collectmatfaces(c, 64, 128, 256, 16, faces, vis, mask);
        ASSERT_EQ(faces.length, 6) << t.mat;
        for(int o = 0; o < 6; o++)
        {
            const matface &m = faces[o];
            EXPECT_EQ(m.orient, o);
            EXPECT_EQ(m.material, t.expected[o]) << t.mat << " orient " << o;
            EXPECT_EQ(m.ext1, 16);
            EXPECT_EQ(m.ext2, 16);
            ivec3 expect(64, 128, 256);
            // A face on the positive side lies at the far end of the cube: orientation 1 moves x
            // from 64 to 80 and orientation 5 moves z from 256 to 272, while even orientations
            // keep the cube's own corner.
            if(o & 1) expect[o >> 1] += 16;
            EXPECT_EQ(m.origin, expect) << o;
        }
        EXPECT_EQ(vis, t.masks);
        EXPECT_EQ(mask, t.masks);
    }
}

TEST_F(matsurfaces, facestowardsolidorthesamematerialarenotcollected)
{
    // The solid cube ends at z 64 and hides the underside (orientation 4); the water cube at x 80
    // hides the +x side (orientation 1). The other four sides look into empty space.
    place(64, 64, 48, 16, cubesolidword);
    setmaterial(place(80, 64, 64, 16, cubeemptyword), materialwater);
    cube &c = place(64, 64, 64, 16, cubeemptyword);
    setmaterial(c, materialwater);
    dynarray<matface> faces;
    uint8_t vis = 0, mask = 0;
    collectmatfaces(c, 64, 64, 64, 16, faces, vis, mask);
    ASSERT_EQ(faces.length, 4);
    for(const matface &m : faces) EXPECT_TRUE(m.orient != 1 && m.orient != 4) << int(m.orient);
}

TEST_F(matsurfaces, withoutoptmatsthelistissortedbutnotmerged)
{
    optmats = 0;
    dynarray<matface> faces;
    faces.append(matface(0x81, 4, ivec3(0, 0, 64), 16, 16));
    faces.append(top(materialwater, 16, 0, 96, 16));
    faces.append(matface(materialglass, 1, ivec3(32, 0, 0), 16, 16));
    faces.append(top(materialwater, 0, 0, 80, 16));
    faces.append(top(materialwater, 0, 0, 96, 16));
    faces.append(matface(materialwater, 2, ivec3(0, 0, 64), 16, 16));
    // The two tops at z 96 share an edge, yet both survive because optmats is off. They tie on
    // material, orientation and plane, so the table below holds whichever of them comes first.
    EXPECT_EQ(merge(faces), 6);
    // material ascending, orientation descending, plane ascending
    struct { int material, orient, plane; } order[] = {
        {1, 5, 80}, {1, 5, 96}, {1, 5, 96}, {1, 2, 0}, {3, 1, 32}, {0x81, 4, 64},
    };
    for(int i = 0; i < 6; i++)
    {
        EXPECT_EQ(faces[i].material, order[i].material) << i;
        EXPECT_EQ(faces[i].orient, order[i].orient) << i;
        // The plane is the origin's coordinate along the face's own axis: x for orientation 1, y
        // for 2, z for 4 and 5.
        EXPECT_EQ(faces[i].origin[faces[i].orient >> 1], order[i].plane) << i;
    }
}

TEST_F(matsurfaces, liquidtopsmergeintosquareswithvertwaterandintorectangleswithout)
{
    // (x, y) corners of 8-unit water tops at z 64
    struct layout { int n; int x[4], y[4]; };
    layout square = {4, {32, 40, 32, 40}, {32, 32, 40, 40}};
    layout three = {3, {32, 40, 32}, {32, 32, 40}};
    layout row = {4, {32, 40, 48, 56}, {32, 32, 32, 32}};
    // With vertwater, the 2 x 2 block becomes one 16 x 16 face, but the L of three and the row
    // keep their 8-unit tops, as neither holds a full square. Without it the row becomes 8 x 32,
    // ext2 running along x, and the L becomes two faces. The -1 entries mark sizes that are not
    // compared, since either arm of the L could be the one that merges.
    struct { const layout *l; int vertwater; int count; int ext1, ext2; } cases[] = {
        {&square, 1, 1, 16, 16}, {&three, 1, 3, 8, 8}, {&row, 1, 4, 8, 8},
        {&square, 0, 1, 16, 16}, {&three, 0, 2, -1, -1}, {&row, 0, 1, 8, 32},
    };
    for(auto &t : cases)
    {
        vertwater = t.vertwater;
        dynarray<matface> faces;
        for(int i = 0; i < t.l->n; i++) faces.append(top(materialwater, t.l->x[i], t.l->y[i], 64, 8));
        EXPECT_EQ(merge(faces), t.count) << t.l->n << " vertwater " << t.vertwater;
        int area = 0;
        for(const matface &m : faces)
        {
            area += m.ext1 * m.ext2;
            EXPECT_EQ(m.material, materialwater);
            EXPECT_EQ(m.orient, 5);
            EXPECT_EQ(m.origin.z, 64);
        }
        // Each top covers 8 x 8 = 64 units, so an equal sum (192 for the L) shows that merging
        // neither lost nor doubled any surface.
        EXPECT_EQ(area, 64 * t.l->n);
        // Where several 8-unit faces remain, the first must still be the one at the lowest corner,
        // so this also checks the order within a plane.
        if(t.count == 1 || t.ext1 == 8)
        {
            EXPECT_EQ(faces[0].ext1, t.ext1);
            EXPECT_EQ(faces[0].ext2, t.ext2);
            EXPECT_EQ(faces[0].origin, ivec3(32, 32, 64));
        }
    }
}

TEST_F(matsurfaces, squaremergingonlytakesplainwaterandlavatops)
{
    vertwater = 1;
    // edit-only undersides and glass tops merge by rectangles even with vertwater
    for(int mat : {0x81, int(materialglass)})
    {
        dynarray<matface> faces;
        // A row tells the two rules apart: merging by squares would leave four faces, merging by
        // rectangles gives one that is 4 x 8 = 32 long.
        for(int x : {32, 40, 48, 56}) faces.append(matface(mat, mat == 0x81 ? 4 : 5, ivec3(x, 32, 64), 8, 8));
        EXPECT_EQ(merge(faces), 1) << mat;
        EXPECT_EQ(faces[0].ext2, 32);
    }
    dynarray<matface> lava;
    for(int i = 0; i < 4; i++) lava.append(top(materiallava, 32 + (i & 1) * 8, 32 + (i >> 1) * 8, 64, 8));
    EXPECT_EQ(merge(lava), 1);
    EXPECT_EQ(lava[0].ext1, 16);
}

TEST_F(matsurfaces, glasspanesofequalheightmergesideways)
{
    // glass cubes in a wall facing +x: y, z corner and size
    struct pane { int y, z, size; };
    struct { pane a, b; int count; int widest; } cases[] = {
        {{64, 64, 16}, {80, 64, 16}, 1, 32}, // side by side
        {{64, 64, 16}, {64, 80, 16}, 1, 16}, // one above the other: taller, not wider
        {{64, 64, 16}, {80, 64, 8}, 2, 16},  // different heights stay apart
    };
    for(auto &t : cases)
    {
        makeworld(10, cubeemptyword);
        int x = 512;
        // Subtracting the size puts the +x face of a pane at x 512 whether it is 16 or 8 wide, so
        // both lie in one plane. Both panes are placed before either is collected, so each sees
        // the other as its neighbour.
        for(const pane &p : {t.a, t.b})
            setmaterial(place(x - p.size, p.y, p.z, p.size, cubeemptyword), materialglass | materialclip);
        dynarray<matface> faces;
        for(const pane &p : {t.a, t.b})
        {
            uint8_t vis = 0, mask = 0;
            cube &c = findcubeat(x - p.size, p.y, p.z, p.size);
            collectmatfaces(c, x - p.size, p.y, p.z, p.size, faces, vis, mask);
        }
        merge(faces);
        int count = 0, widest = 0;
        // Collection also returns the panes' other sides, so the count is limited to +x faces in
        // the shared plane.
        for(const matface &m : faces)
            if(m.orient == 1 && m.origin.x == x)
            {
                count++;
                widest = greaterof(widest, m.ext2); // ext2 runs along y on an x face
            }
        EXPECT_EQ(count, t.count) << t.b.y << " " << t.b.z << " " << t.b.size;
        EXPECT_EQ(widest, t.widest);
    }
}

TEST_F(matsurfaces, editonlyfacessortafterplainones)
{
    setmaterial(place(64, 64, 64, 16, cubeemptyword), materialwater);
    setmaterial(place(256, 64, 64, 16, cubeemptyword), materialglass | materialclip);
    ivec3 cubes[] = {ivec3(64, 64, 64), ivec3(256, 64, 64)};
    dynarray<matface> faces;
    collect(cubes, 2, 16, faces);
    merge(faces);
    // Stops the test here if too little was collected; last() needs a face, and the loop below
    // needs others to compare with it.
    ASSERT_GT(faces.length, 1);
    EXPECT_EQ(faces.last().material, 0x81);
    EXPECT_EQ(faces.last().orient, 4);
    for(int i = 0; i < faces.length - 1; i++) EXPECT_FALSE(faces[i].material & matfaceeditonly) << i;
}

TEST(matsurfacelights, abodykeepsthewidestreachinglight)
{
    mapentity near, far, everywhere;
    near.entattrs[0] = 32;
    far.entattrs[0] = 200;
    everywhere.entattrs[0] = 0;
    // A first attribute of 0 stands for unlimited reach, so it beats 200 from either side. A null
    // light loses to the other one, whichever argument it is.
    struct { mapentity *body, *face, *expected; } cases[] = {
        {nullptr, &near, &near},
        {&near, nullptr, &near},
        {&near, &far, &far},
        {&far, &near, &far},
        {&far, &everywhere, &everywhere},
        {&everywhere, &far, &everywhere},
    };
    for(auto &t : cases) EXPECT_EQ(widerlight(t.body, t.face), t.expected);
}

TEST_F(matsurfaces, waterbodiesgroupbysidesatoneheightandsharetheirmeandepth)
{
    // floors under each top: A 64, B 80 (A and B touch along x), C 48 (meets B
    // only at a corner), D 64 with its top lower than A's beside it
    place(0, 0, 48, 16, cubesolidword);
    place(16, 0, 64, 16, cubesolidword);
    place(32, 16, 32, 16, cubesolidword);
    place(0, 16, 48, 16, cubesolidword);
    dynarray<matface> faces;
    faces.append(top(materialwater, 0, 0, 96, 16));   // A
    faces.append(top(materialwater, 16, 0, 96, 16));  // B
    faces.append(top(materialwater, 32, 16, 96, 16)); // C
    faces.append(top(materialwater, 0, 16, 80, 16));  // D
    vertexarray *va = addva(faces);
    // The result has one bit for each material found, shifted by its number.
    EXPECT_EQ(annotatevamaterials(0, 0), 1 << materialwater);
    matface *m = va->matsurfaces;
    // A 31 and B 15 deep over equal areas: the probe starts 1.1 below the top
    // and each cube boundary it crosses counts 0.1 past it
    EXPECT_EQ(m[0].depth, 23);
    // B alone would be 15 deep; sharing a side with A gives both (31 + 15) / 2 = 23. C touches B
    // at a corner only and D's top is at 80, not 96, so each keeps its own depth.
    EXPECT_EQ(m[1].depth, 23);
    EXPECT_EQ(m[2].depth, 47);
    EXPECT_EQ(m[3].depth, 15);
    for(int i = 0; i < 4; i++) EXPECT_EQ(m[i].light, nullptr);
}

TEST_F(matsurfaces, annotatingnewarraysgroupsonlytheirwater)
{
    place(0, 0, 48, 16, cubesolidword);
    place(16, 0, 64, 16, cubesolidword);
    dynarray<matface> a, b;
    a.append(top(materialwater, 0, 0, 96, 16));
    b.append(top(materialwater, 16, 0, 96, 16));
    vertexarray *va = addva(a), *vb = addva(b);
    // 77 is a marker that no probe here would give, so finding it again proves the first array was
    // not written.
    va->matsurfaces[0].depth = 77;
    annotatevamaterials(1, 0);
    EXPECT_EQ(va->matsurfaces[0].depth, 77);
    // Starting at index 1 leaves A's water out of the body, so B has its own depth of 15. Starting
    // at 0 joins the two across their arrays and both get the mean, 23.
    EXPECT_EQ(vb->matsurfaces[0].depth, 15);
    annotatevamaterials(0, 0);
    EXPECT_EQ(va->matsurfaces[0].depth, 23);
    EXPECT_EQ(vb->matsurfaces[0].depth, 23);
}

TEST_F(matsurfaces, fallsfindtheliquidstheypourfromandinto)
{
    enum { nothing, solid, water, lava };
    // a water cube at (64, 64, 64) of size 16; what lies in front of and below
    // the fall's face, and whether the cube's top is covered
    struct { int material, orient; int below; bool covered; int expected; } cases[] = {
        {materialwater, 1, solid, false, falloutofliquid},
        {materialwater, 1, water, false, fallintoliquid | falloutofliquid},
        {materialwater, 1, lava, true, fallintoliquid},
        {materialwater, 1, solid, true, 0},
        {materialwater, 0, water, false, fallintoliquid | falloutofliquid},
        {materialwater, 2, water, true, fallintoliquid},
        {materiallava, 3, water, false, fallintoliquid | falloutofliquid},
        {0x81, 1, water, false, 0xEE}, // edit-only sides are no falls
    };
    for(auto &t : cases)
    {
        makeworld(10, cubeemptyword);
        int size = 16, d = t.orient >> 1;
        ivec3 o(64, 64, 64);
        // The mask reduces the face's code to the cube's own material, so the 0x81 case still
        // places ordinary water.
        setmaterial(place(o.x, o.y, o.z, size, cubeemptyword), t.material & matvolume);
        // The cube directly underneath is solid, so liquid can be met only in the cell in front of
        // the face and one step down.
        place(o.x, o.y, o.z - size, size, cubesolidword);
        if(t.covered) place(o.x, o.y, o.z + size, size, cubesolidword);
        ivec3 below = o;
        below.z -= size;
        // Orientation 1 gives the cell at (80, 64, 48), and orientation 2 gives (64, 48, 48).
        below[d] += t.orient & 1 ? size : -size;
        if(t.below == solid) place(below.x, below.y, below.z, size, cubesolidword);
        else
            setmaterial(place(below.x, below.y, below.z, size, cubeemptyword),
                        t.below == water ? materialwater : materiallava);
        ivec3 origin = o;
        if(t.orient & 1) origin[d] += size;
        matface fall = matface(t.material, t.orient, origin, size, size);
        // The filler shows whether the flags were written: a fall with no liquid around it must
        // end at 0, while an edit-only side must keep 0xEE.
        fall.fallflags = 0xEE;
        dynarray<matface> faces;
        faces.append(fall);
        vertexarray *va = addva(faces);
        // Arrays from earlier cases stay in the list until teardown although their world has been
        // replaced, so annotation starts at the newest one.
        annotatevamaterials(vertexarrays.length - 1, 0);
        EXPECT_EQ(va->matsurfaces[0].fallflags, t.expected) << t.material << " orient " << t.orient;
    }
}

TEST_F(matsurfaces, afallwiderthanonecubestepsalongitsbottomedge)
{
    // a 32-wide fall facing +x; only the second cube along y has water below it
    setmaterial(place(64, 64, 64, 16, cubeemptyword), materialwater);
    setmaterial(place(64, 80, 64, 16, cubeemptyword), materialwater);
    // Solid ground below the first half means that testing just one corner of the fall would find
    // nothing; the water appears on the second 16-unit step along y.
    place(80, 64, 48, 16, cubesolidword);
    setmaterial(place(80, 80, 48, 16, cubeemptyword), materialwater);
    // Both cubes are covered, so the flag for pouring out of liquid must stay clear and the result
    // is down to the water below.
    place(64, 64, 80, 16, cubesolidword);
    place(64, 80, 80, 16, cubesolidword);
    dynarray<matface> faces;
    faces.append(matface(materialwater, 1, ivec3(80, 64, 64), 16, 32));
    vertexarray *va = addva(faces);
    annotatevamaterials(0, 0);
    EXPECT_EQ(va->matsurfaces[0].fallflags, fallintoliquid);
}

TEST_F(matsurfaces, glasstakesanenvironmentmaponlywithcubemaps)
{
    dynarray<matface> faces;
    faces.append(matface(materialglass, 1, ivec3(80, 64, 64), 16, 16));
    faces.append(matface(materiallava, 5, ivec3(200, 64, 80), 16, 16));
    vertexarray *va = addva(faces);
    capcubemap = false;
    // A stale value that must be reset to 0, not merely left alone, when cube maps are off.
    va->matsurfaces[0].envmap = 9;
    EXPECT_EQ(annotatevamaterials(0, 0), (1 << materialglass) | (1 << materiallava));
    EXPECT_EQ(va->matsurfaces[0].envmap, 0);
    // with cube maps and no probes nearby: the sky's map
    capcubemap = true;
    annotatevamaterials(0, 0);
    EXPECT_EQ(va->matsurfaces[0].envmap, 2);
}

TEST_F(matsurfaces, collectedandmergedwaterpoolannotatesasonebody)
{
    vertwater = 1;
    // a 32 x 32 pool of 16-unit water cubes, 16 deep over a solid floor
    dynarray<ivec3> cubes;
    // The whole pool is placed before anything is collected, so sides between two water cubes are
    // already hidden and only the outer walls remain.
    for(int y = 64; y < 96; y += 16)
        for(int x = 64; x < 96; x += 16)
        {
            place(x, y, 48, 16, cubesolidword);
            setmaterial(place(x, y, 64, 16, cubeemptyword), materialwater);
            cubes.append(ivec3(x, y, 64));
        }
    dynarray<matface> faces;
    collect(cubes.data, cubes.length, 16, faces);
    merge(faces);
    vertexarray *va = addva(faces);
    annotatevamaterials(0, 0);
    int tops = 0, sides = 0;
    for(int i = 0; i < va->matsurfcount; i++)
    {
        const matface &m = va->matsurfaces[i];
        if(m.orient == 5)
        {
            tops++;
            EXPECT_EQ(m.ext1, 32);
            // The water is 16 deep and the probe reports one less, as it starts just below the
            // surface.
            EXPECT_EQ(m.depth, 15);
        }
        else if(m.orient < 4)
        {
            sides++;
            // Each wall is two 16 x 16 faces merged into one. The product is compared because
            // which extent runs along the wall depends on its axis.
            EXPECT_EQ(m.ext2 * m.ext1, 32 * 16) << int(m.orient);
            // The open top gives the pouring-out flag; the cells outside and below the walls are
            // empty, so there is nothing to fall into.
            EXPECT_EQ(m.fallflags, falloutofliquid) << int(m.orient);
        }
    }
    // The checks inside the loop would pass on an empty list, so the counts make sure that one top
    // and four walls were really there.
    EXPECT_EQ(tops, 1);
    EXPECT_EQ(sides, 4);
}
