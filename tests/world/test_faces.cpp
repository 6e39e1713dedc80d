/*
 * Checks how a cube's twelve edge bytes become corners, planes, outlines and clip planes, and how
 * a face is found visible or hidden beside its neighbours. Bytes 0 to 3 are the x edges, 4 to 7
 * the y edges and 8 to 11 the z edges; the low half of a byte is the start and the high half the
 * end, in eighths of the cube, so a full edge is 0x80. Shape tests mostly use loose cubes from
 * makecube. Visibility tests place cubes in the fixture's octree, because the answer depends on
 * what lies next to the face. Positions in fixed point are eighths of a world unit, taken within a
 * block of 4096 units.
 */
#include "tests/world/worldfixture.h"
#include "engine/physics/physics.h"

using faces = worldtest;

TEST(cubecorners, cornerswriteandreadbackthroughtheedges)
{
    // One cube serves the eight corners of a direction without a reset, so later writes land on
    // edges that earlier ones changed. The values stay between 1 and 4, within the 0 to 8 an edge
    // can hold.
    cube c = makecube(cubesolidword, cubesolidword, cubesolidword);
    for(int d = 0; d < 3; d++)
        for(int i = 0; i < 8; i++)
        {
            int b1 = i & 1, b2 = (i >> 1) & 1, bd = (i >> 2) & 1;
            ivec3 p(1 + d, 2 + b1, 3 + bd), back;
            setcubecorner(c, d, b1, b2, bd, p);
            getcubecorner(c, d, b1, b2, bd, back);
            EXPECT_EQ(back, p);
        }
    // the corner with bits x = 1, y = 0, z = 0 takes x from x edge 0's end
    cube k = makecube(cubesolidword, cubesolidword, cubesolidword);
    // 0x50 starts at 0 and ends at 5, so the corner at the far end of this edge moves from x = 8
    // to x = 5 while y and z stay 0.
    k.edgebytes[0] = 0x50;
    ivec3 out;
    cornerpoint(ivec3(8, 0, 0), k, out);
    EXPECT_EQ(out, ivec3(5, 0, 0));
}

TEST(cubefaces, facetestsonedgewords)
{
    // Orientation 0 looks at the four starts in the x word and orientation 1 at the four ends. A
    // face is flat when its four values agree, and on the boundary when they also equal 0 or 8. In
    // 0x84848484 the starts are all 4, which is flat but inside the cube, while the ends are all
    // 8.
    struct { uint32_t x; int orient; bool flat, boundary; } cases[] = {
        {cubesolidword, 0, true, true},
        {cubesolidword, 1, true, true},
        {0x84848484u, 0, true, false}, // pushed in by half
        {0x84848484u, 1, true, true},
        {0x80848084u, 0, false, false}, // two edges pushed
        {0x70808080u, 1, false, false},
    };
    for(auto &t : cases)
    {
        cube c = makecube(t.x, cubesolidword, cubesolidword);
        EXPECT_EQ(faceisflat(c, t.orient), t.flat) << std::hex << t.x;
        EXPECT_EQ(faceonboundary(c, t.orient), t.boundary) << std::hex << t.x;
    }
    cube s = makecube(cubesolidword, cubesolidword, cubesolidword);
    for(int o = 0; o < 6; o++) EXPECT_EQ(faceedgeword(s, o), cubesolidword);
    cube e = makecube(cubeemptyword, cubesolidword, cubesolidword);
    // With an empty x word the z word is cleared too, although it began solid.
    faceedgeend(e.edgeword(0), e);
    EXPECT_EQ(e.edgeword(2), 0u);
}

TEST(cubefaces, collapsedfaceshowsaneighbouringtexture)
{
    cube c = makecube(cubesolidword, cubesolidword, cubesolidword);
    // 0x88 starts and ends at 8, so the face shrinks to a line at y = 8 and the low y face slants
    // across in its place, giving face 2. With 0x00 the line lies at y = 0 and the high y face, 3,
    // takes over.
    c.edgebytes[4] = c.edgebytes[5] = 0x88; // the -x face's two y edges
    EXPECT_EQ(visibletexface(c, 0), 2);
    c.edgebytes[4] = c.edgebytes[5] = 0x00;
    EXPECT_EQ(visibletexface(c, 0), 3);
    cube s = makecube(cubesolidword, cubesolidword, cubesolidword);
    EXPECT_EQ(visibletexface(s, 0), 0);
}

TEST(cubefaces, bendandtriangulation)
{
    struct { int zedge; uint8_t value; int bend; int first; } cases[] = {
        {-1, 0, 0, 5},   // flat: table order
        {3, 0x70, -1, 4}, // corner 3 pulled down: split along the other diagonal
        {2, 0x70, 1, 5},  // corner 2 pulled down
    };
    for(auto &t : cases)
    {
        cube c = makecube(cubesolidword, cubesolidword, cubesolidword);
        // 0x70 lowers the top end of one z edge from 8 to 7, which is enough to take the four
        // corners of the +z face out of one plane.
        if(t.zedge >= 0) c.edgebytes[8 + t.zedge] = t.value;
        EXPECT_EQ(facebend(c, 5), t.bend) << t.zedge;
        EXPECT_EQ(triangulationcorner(c, 5, 0), t.first) << t.zedge;
        // A negative bend starts the corner list one place further on in facecorners, so position
        // 1 takes table entry 2. A zero or positive bend keeps the table order.
        EXPECT_EQ(triangulationcorner(c, 5, 1), facecorners[5][t.bend < 0 ? 2 : 1]);
    }
}

// Gives the corners as floats for faceplanes. The cube sits at the origin with size 8, so a corner
// value of 8 comes out as 8 * 8 = 64. The final false makes cornerposfixed use the edge bytes
// instead of a full cube.
static void cornerfloats(const cube &c, vec3 out[8])
{
    for(int i = 0; i < 8; i++)
    {
        uint16_t v[3];
        cornerposfixed(c, 0, 0, 0, 8, v, i, false);
        out[i] = vec3(v[0], v[1], v[2]);
    }
}

TEST(cubefaces, faceplanes)
{
    cube flat = makecube(cubesolidword, cubesolidword, cubesolidword);
    vec3 corners[8];
    plane p[2];
    cornerfloats(flat, corners);
    for(int o = 0; o < 6; o++)
    {
        // The return value is the number of planes written: one for a flat face, two for a bent
        // one, none for a face without area. It is asserted because p[0] is read next.
        ASSERT_EQ(faceplanes(flat, o, corners, p), 1);
        vec3 axis;
        axis[facedim(o)] = facecoord(o) ? 1 : -1;
        EXPECT_EQ(p[0].normal, axis) << o;
    }
    cube bent = flat;
    // One lowered corner leaves the +z face as two triangles with different planes, both still
    // facing upwards.
    bent.edgebytes[8 + 3] = 0x70;
    cornerfloats(bent, corners);
    EXPECT_EQ(faceplanes(bent, 5, corners, p), 2);
    EXPECT_GT(p[0].normal.z, 0);
    EXPECT_GT(p[1].normal.z, 0);
    cube wedge = flat;
    wedge.setedgeword(2, 0x80008000u); // the z edges at x = 0 collapsed to 0
    cornerfloats(wedge, corners);
    EXPECT_EQ(faceplanes(wedge, 0, corners, p), 0); // the -x face has collapsed to a line
}

TEST(cubefaces, facevertices)
{
    cube c = makecube(cubesolidword, cubesolidword, cubesolidword);
    // Bounds in eighths within the block: y runs from 512 * 8 = 4096 to 4224 and x from 520 * 8 =
    // 4160 to 4288. Masking with 4095 before the multiplication keeps the origin below 32768, so
    // the sums fit 16 bits.
    mergerec whole = {uint16_t((512 & 4095) * 8), uint16_t((512 & 4095) * 8 + 16 * 8), uint16_t((520 & 4095) * 8),
                      uint16_t((520 & 4095) * 8 + 16 * 8)};
    uint16_t v[4][3];
    plane pl;
    facevertices(c, 5, ivec3(520, 512, 16), 16, whole, v, &pl);
    // the +z face of a 16-unit cube at z = 16: depth 32 in eighths of a unit ... at z = 32
    for(int k = 0; k < 4; k++) EXPECT_EQ(v[k][2], 32 * 8);
    EXPECT_EQ(v[0][0], whole.vmin); // corner 5 is (0, 0, 8): x on v, y on u
    EXPECT_EQ(v[0][1], whole.umin);
    EXPECT_EQ(pl.normal, vec3(0, 0, 1));
    // The plane is in world units, not eighths. A point on it satisfies normal · point + offset =
    // 0, so a top at z = 16 + 16 = 32 gives -32.
    EXPECT_FLOAT_EQ(pl.offset, -32);
}

struct visibilitycase
{
    const char *what;
    // A plain function pointer, so the lambdas capture nothing and reach the world through static
    // fixture helpers. It runs after makeworld and before the tested cube is looked up.
    void (*build)();
    // An orient of -1 stands for the case at the world's edge, run as face 0 of the cube at x = 0.
    // A mat of 0 tests a solid cube, another value an empty cube holding that material.
    int orient, mat;
    bool visible;
};

TEST_F(faces, facevisibilityagainstneighbours)
{
    visibilitycase cases[] = {
        {"solid beside solid", [] { worldtest::place(528, 512, 512, 16, cubesolidword); }, 1, 0, false},
        {"solid beside empty", [] {}, 1, 0, true},
        {"on the world's boundary", [] { worldtest::place(0, 512, 512, 16, cubesolidword); }, -1, 0, false},
        {"beside a finer solid group", [] {
             cube &n = worldtest::place(528, 512, 512, 16, cubesolidword);
             subdividecube(n, false, false);
         }, 1, 0, false},
        {"beside a finer group with a hole", [] {
             cube &n = worldtest::place(528, 512, 512, 16, cubesolidword);
             subdividecube(n, false, false);
             n.subcubes[2].setshape(cubeemptyword); // x bit 0: on the shared face
         }, 1, 0, true},
        {"beside a finer group with a hole away from the face", [] {
             cube &n = worldtest::place(528, 512, 512, 16, cubesolidword);
             subdividecube(n, false, false);
             // Child 3 has x bit 1 and so starts at x = 536, away from the shared plane at x =
             // 528. The four children that touch that plane remain solid.
             n.subcubes[3].setshape(cubeemptyword);
         }, 1, 0, false},
        {"water beside water", [] { worldtest::setmaterial(worldtest::place(528, 512, 512, 16), materialwater); }, 1,
         materialwater, false},
        {"water beside glass", [] { worldtest::setmaterial(worldtest::place(528, 512, 512, 16), materialglass); }, 1,
         materialwater, false},
        {"water beside air", [] {}, 1, materialwater, true},
        {"water beside solid", [] { worldtest::place(528, 512, 512, 16, cubesolidword); }, 1, materialwater, false},
    };
    for(auto &t : cases)
    {
        makeworld(10, cubeemptyword);
        t.build();
        int x = t.orient < 0 ? 0 : 512, orient = t.orient < 0 ? 0 : t.orient;
        // Looked up anew in each round, since makeworld replaces the tree and a reference from the
        // round before would point into the old one.
        cube &c = findcubeat(x, 512, 512, 16);
        // A material case needs an empty cube, so that the answer comes from the material's face
        // and not from solid geometry.
        c.setshape(t.mat ? cubeemptyword : cubesolidword);
        if(t.mat) setmaterial(c, t.mat);
        EXPECT_EQ(isfacevisible(c, orient, x, 512, 512, 16, t.mat, 0, 7), t.visible) << t.what;
        if(!t.mat)
        {
            // facevisibility takes no material, so it is compared for the solid cases alone. There
            // a visible face has both bits set and a hidden one has neither.
            EXPECT_EQ(facevisibility(c, orient, x, 512, 512, 16), t.visible ? facevisiblebit | faceopenbit : 0) << t.what;
        }
    }
}

TEST_F(faces, smallcubebesidealargerone)
{
    // An eighth of the large cube is 2 units. A start of 1 moves its -x face from 528 to 530 and
    // opens a gap. A z end of 4 lowers that side's top to 512 + 8 = 520, which covers a small cube
    // spanning 512 to 520 but not one spanning 520 to 528.
    struct { uint8_t pushed, top; int z; bool visible; const char *what; } cases[] = {
        {0x80, 0x80, 512, false, "full face"},
        {0x81, 0x80, 512, true, "face pushed in by an eighth"},
        {0x80, 0x40, 512, false, "half-height face, small cube below its top"},
        {0x80, 0x40, 520, true, "half-height face, small cube above its top"},
    };
    for(auto &t : cases)
    {
        makeworld(10, cubeemptyword);
        cube &big = place(528, 512, 512, 16, cubesolidword);
        for(int i = 0; i < 4; i++) big.edgebytes[i] = t.pushed;
        big.edgebytes[8] = big.edgebytes[10] = t.top; // z edges at x = 0
        cube &small = place(520, 512, t.z, 8, cubesolidword);
        EXPECT_EQ(isfacevisible(small, 1, 520, 512, t.z, 8, 0, 0, 7), t.visible) << t.what;
    }
}

TEST_F(faces, openmaterialneverhidesaface)
{
    place(528, 512, 512, 16, cubesolidword);
    setmaterial(place(528, 512, 512, 16), materialnoclip);
    cube &c = place(512, 512, 512, 16, cubesolidword);
    EXPECT_FALSE(isfacevisible(c, 1, 512, 512, 512, 16, 0, 0, 7));
    // Passing noclip with the clip mask makes the solid neighbour count as open, so the face
    // shows; with 0 the same neighbour hides it. facevisibility reports the two answers apart,
    // here as the open bit without the visible bit.
    EXPECT_TRUE(isfacevisible(c, 1, 512, 512, 512, 16, 0, materialnoclip, matclip));
    EXPECT_EQ(facevisibility(c, 1, 512, 512, 512, 16), faceopenbit);
}

TEST_F(faces, degeneratefaceisinvisible)
{
    cube &c = place(512, 512, 512, 16, cubesolidword);
    c.edgebytes[4] = c.edgebytes[5] = 0x88; // the -x face's y edges meet at the top
    EXPECT_FALSE(isfacevisible(c, 0, 512, 512, 512, 16, 0, 0, 7));
    // The y edges are restored so that the one pushed x edge is all that differs from a full cube.
    c.edgebytes[4] = c.edgebytes[5] = 0x80;
    c.edgebytes[0] = 0x81; // not on the boundary: always drawn
    EXPECT_TRUE(isfacevisible(c, 0, 512, 512, 512, 16, 0, 0, 7));
}

TEST_F(faces, visiblefacecornersfillsonlywhatvisiblefacesneed)
{
    makeworld(10, cubesolidword);
    place(512, 512, 528, 16, cubeemptyword); // open only above
    cube &c = place(512, 512, 512, 16);
    uint16_t corners[8][3];
    // 0xFFFF marks a corner that was not written. The largest coordinate this cube can produce is
    // (512 + 16) * 8 = 4224, so a real value cannot be mistaken for it.
    for(auto &p : corners) p[0] = p[1] = p[2] = 0xFFFF;
    bool visible[6];
    // The result has one bit per corner written. 0x3C sets bits 2 to 5, the four corners of the +z
    // face, the one face with an empty neighbour.
    EXPECT_EQ(visiblefacecorners(c, 512, 512, 512, 16, corners, visible), 0x3C);
    for(int o = 0; o < 6; o++) EXPECT_EQ(visible[o], o == 5);
    for(int i = 0; i < 8; i++)
    {
        bool filled = i >= 2 && i <= 5;
        EXPECT_EQ(corners[i][0] != 0xFFFF, filled) << i;
    }
    EXPECT_EQ(corners[3][0], 512 * 8 + 128);
    EXPECT_EQ(corners[3][2], 512 * 8 + 128);
}

TEST_F(faces, clipplanesofafullcubeareitsbox)
{
    cube &c = place(512, 512, 512, 16, cubesolidword);
    clipplanes p;
    cubeclipplanes(c, 512, 512, 512, 16, p);
    // A full cube needs no extra planes, since the box alone bounds it: o is the centre and r the
    // half extents.
    EXPECT_EQ(p.size, 0);
    EXPECT_EQ(p.o, vec3(520, 520, 520));
    EXPECT_EQ(p.r, vec3(8, 8, 8));
    // This point lies on two sides of the box and still counts as inside; a tenth of a unit beyond
    // a side does not.
    EXPECT_TRUE(pointinclipplanes(p, vec3(512, 528, 520)));
    EXPECT_FALSE(pointinclipplanes(p, vec3(511.9f, 520, 520)));
}

TEST_F(faces, clipplanesofaslopedcube)
{
    cube &c = place(512, 512, 512, 16, cubesolidword);
    c.setedgeword(2, 0x40804080u); // top falls from 8 at x = 0 to 4 at x = 8
    clipplanes p;
    cubeclipplanes(c, 512, 512, 512, 16, p);
    // The five remaining faces are covered by the box, so the sloped top alone needs a plane. It
    // falls 8 units over 16, which gives a normal along (1, 0, 2), or 1/√5 = 0.447 and 2/√5 =
    // 0.894.
    ASSERT_EQ(p.size, 1);
    EXPECT_NEAR(p.p[0].normal.x, 0.447214f, 1e-5);
    EXPECT_NEAR(p.p[0].normal.z, 0.894427f, 1e-5);
    // At x = 528 the slope is at z = 520, so the first point lies on it and is inside. At x = 527
    // it is at 520.5, well below the second point's 527.
    EXPECT_TRUE(pointinclipplanes(p, vec3(528, 520, 520)));
    EXPECT_FALSE(pointinclipplanes(p, vec3(527, 520, 527)));
}

TEST_F(faces, convexityrejectsafoldedshape)
{
    cube c = makecube(cubesolidword, cubesolidword, cubesolidword);
    EXPECT_TRUE(cubeshapeconvex(c));
    c.setedgeword(2, 0x40804080u);
    EXPECT_TRUE(cubeshapeconvex(c));
    // the +x face's lower edge pulled across to x = 0 and lifted: it folds over a corner
    cube f = makecube(cubesolidword, cubesolidword, cubesolidword);
    // Corner (8, 0, 0) moves to (0, 1, 0) and corner (8, 8, 0) to (8, 1, 0).
    f.edgebytes[0] = 0x00;
    f.edgebytes[6] = 0x11;
    EXPECT_FALSE(cubeshapeconvex(f));
}

TEST_F(faces, oldedgeconversion)
{
    struct { uint32_t x, y, z; } cases[] = {
        {cubesolidword, cubesolidword, cubesolidword},
        {0x80808084u, cubesolidword, cubesolidword}, // the corners already lie where the planes meet
    };
    for(auto &t : cases)
    {
        // Both shapes must come back with the same three words, as the conversion has nothing to
        // move.
        cube c = makecube(t.x, t.y, t.z);
        convertoldedges(c);
        EXPECT_EQ(c.edgeword(0), t.x);
        EXPECT_EQ(c.edgeword(1), t.y);
        EXPECT_EQ(c.edgeword(2), t.z);
    }
    cube e = makecube(cubeemptyword, 0x12345678u, 0);
    convertoldedges(e);
    EXPECT_EQ(e.edgeword(1), 0x12345678u); // empty by its x word: untouched
}

TEST(faceoutlines, containmentandclipping)
{
    // outlines wind clockwise in (u, v), as faceoutline makes them
    facepoint square[4] = {{0, 0}, {0, 64}, {64, 64}, {64, 0}};
    // The second inner point is the square's own corner, so points on the border count as inside.
    // A single step past it, u = 65, is outside.
    facepoint inner[2] = {{10, 10}, {64, 64}}, outer[1] = {{65, 10}};
    EXPECT_TRUE(polygoninside(inner, 2, square));
    EXPECT_FALSE(polygoninside(outer, 1, square));
    facepoint line[4] = {{0, 0}, {64, 0}, {64, 0}, {0, 0}};
    EXPECT_FALSE(polygoninside(inner, 1, line)); // fewer than three edges hold nothing

    // The cell is given in world units and the points in eighths, so a cell of size 8 at 0 spans 0
    // to 64. A cell at u = 16 starts at 128, beyond the square, and yields fewer than the three
    // points a polygon needs.
    facepoint out[maxclippoints];
    // the square itself, clipped to its own cell: only its corners, found inside
    EXPECT_EQ(clippolytosquare(square, 0, 0, 8, out), 4);
    // a cell the outline does not reach
    EXPECT_LT(clippolytosquare(square, 16, 0, 8, out), 3);
    // a triangle crossing the cell's top edge
    facepoint tri[4] = {{0, 0}, {0, 32}, {32, 0}, {0, 0}};
    int n = clippolytosquare(tri, 0, 0, 2, out);
    EXPECT_GE(n, 3);
    for(int i = 0; i < n; i++) EXPECT_TRUE(out[i].u >= 0 && out[i].u <= 16 && out[i].v >= 0 && out[i].v <= 16);
}

// The outline of each face and the fixed-point corners, for shapes with every
// corner pulled its own way, at several sizes and at origins past a block's
// edge: each corner where cornerpoint puts it, a full face at the cube's own
// corners, the low faces' outlines reversed.
TEST(faceoutlines, outlinesandcornersfollowthecornerseachedgeholds)
{
    // A fixed seed gives the same shapes on each run, so a failure can be repeated from the
    // printed shape, size and corner.
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for(int shape = 0; shape < 6; shape++)
    {
        cube c = makecube(cubesolidword, cubesolidword, cubesolidword);
        if(shape) // shape 0 stays solid
            for(int e = 0; e < 12; e++)
            {
                // The remainder by 9 gives 0 to 8, the range of an edge. The higher bits are used
                // because the low bits of such a generator repeat quickly.
                int a = (next() >> 16) % 9, b = (next() >> 16) % 9;
                // The smaller value goes into the low half, so an edge cannot end before it
                // starts.
                c.edgebytes[e] = uint8_t(std::min(a, b) | std::max(a, b) << 4);
            }
        for(int size : {1, 2, 4, 8, 64, 2048})
        {
            // At size 2048 x is 10240, which is 2048 within its block. The far corner is then 2048
            // * 8 + 8 * 2048 = 32768, still within 16 bits.
            ivec3 o(4096 + 3 * size, 8 * size, 8192 + size);
            for(int full = 0; full < 2; full++)
            {
                for(int corner = 0; corner < 8; corner++)
                {
                    ivec3 n = cubecorners[corner];
                    if(!full) cornerpoint(cubecorners[corner], c, n);
                    uint16_t at[3];
                    cornerposfixed(c, o.x, o.y, o.z, size, at, corner, full != 0);
                    for(int k = 0; k < 3; k++)
                        EXPECT_EQ(at[k], (o[k] & 4095) * 8 + n[k] * size) << shape << " " << size << " " << corner << " " << k;
                }
                for(int orient = 0; orient < 6; orient++)
                {
                    int d = facedim(orient), u = faceuaxis(d), v = facevaxis(d);
                    facepoint out[4];
                    faceoutline(c, orient, o, size, full != 0, out);
                    for(int k = 0; k < 4; k++)
                    {
                        int corner = facecorners[orient][k];
                        ivec3 n = cubecorners[corner];
                        if(!full) cornerpoint(cubecorners[corner], c, n);
                        // The u and v axes depend on the dimension alone, so both faces of a pair
                        // share them while their table orders run opposite ways. Reading the low
                        // face backwards gives both the same winding.
                        const facepoint &p = out[facecoord(orient) ? k : 3 - k];
                        EXPECT_EQ(p.u, (o[u] & 4095) * 8 + n[u] * size) << shape << " " << size << " " << orient << " " << k;
                        EXPECT_EQ(p.v, (o[v] & 4095) * 8 + n[v] * size) << shape << " " << size << " " << orient << " " << k;
                    }
                }
            }
        }
    }
}
