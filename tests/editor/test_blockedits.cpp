// Copy, paste, rotate, flip and delete on the fixture's wall: the clipboard
// reproduces cubes and leaves the world as it was, paste scales with its grid,
// skips empty cells and makes what a lookup of each cell makes, pasted again
// it makes what it first made, turns and mirrors come back to the start,
// deletion keeps the face slots, and the events other players replay.
#include <algorithm>
#include <functional>
#include "tests/editor/editworld.h"
#include "tests/geometry/buildfixture.h"

using namespace edittestsupport;

namespace
{
    struct blockedittest : editworldtest
    {
        editclip *clip = nullptr;
        void TearDown() override
        {
            freeeditclip(clip);
            editworldtest::TearDown();
        }
        // a cell's subtree as text, looked up without subdividing
        static std::string cellat(int x, int y, int z, int size)
        {
            std::string out;
            writecube(findcubeat(x, y, z, -size), out);
            return out;
        }
        // an asymmetric 8-cell at p: children, slots, a pushed corner and lava
        static void marknonsymmetric(const ivec3 &p)
        {
            cube &c = findcubeat(p.x, p.y, p.z, 8);
            subdividecube(c, true, false);
            c.subcubes[1].facetex[2] = 77;
            c.subcubes[6].facetex[5] = 78;
            pushedge(c.subcubes[3].edgebytes[0], 2, 0);
            setmaterial(c.subcubes[4], materiallava);
        }
    };
}

TEST_F(blockedittest, cubeturnsandmirrorscomeback)
{
    cube c = cube();
    c.setshape(cubesolidword);
    for(int o = 0; o < 6; o++) c.facetex[o] = uint16_t(10 + o);
    c.subcubes = alloccubes(cubesolidword);
    for(int i = 0; i < 8; i++)
        for(int o = 0; o < 6; o++) c.subcubes[i].facetex[o] = uint16_t(i);
    pushedge(c.subcubes[5].edgebytes[4], 3, 1);
    std::string start;
    writecube(c, start);
    for(int d = 0; d < 3; d++)
    {
        int r = rowaxis[d], col = colaxis[d];
        rotatecube(c, d);
        EXPECT_EQ(c.facetex[2 * r], 10 + 2 * col + 1) << d;
        EXPECT_EQ(c.facetex[2 * col], 10 + 2 * r) << d;
        EXPECT_EQ(c.facetex[2 * d], 10 + 2 * d) << "the facing's own faces stay";
        std::string turned;
        writecube(c, turned);
        EXPECT_TRUE(turned != start);
        for(int t = 0; t < 3; t++) rotatecube(c, d);
        std::string back;
        writecube(c, back);
        EXPECT_TRUE(back == start) << "four turns about " << d;

        flipcube(c, d);
        EXPECT_EQ(c.facetex[2 * d], 10 + 2 * d + 1);
        EXPECT_EQ(c.subcubes[0].facetex[0], 1 << d) << "the children mirrored";
        flipcube(c, d);
        back.clear();
        writecube(c, back);
        EXPECT_TRUE(back == start) << "two mirrors along " << d;
    }
    freecube(c);
}

TEST_F(blockedittest, copyleavestheworldandpastereproducesit)
{
    // the wall's 16-leaves are copied at grid 8, with one cell made asymmetric
    // and the air in front of the wall in the box
    marknonsymmetric(ivec3(512, 488, 520));
    std::string world = worldbytes();
    selection from = cells(ivec3(504, 480, 512), ivec3(3, 2, 2), 8, 0);
    applycopy(clip, from, true);
    ASSERT_TRUE(clip && clip->clipblock);
    EXPECT_TRUE(worldbytes() == world) << "copy changes nothing, larger leaves stay whole";
    EXPECT_TRUE(undochain.empty()) << "the copy's snapshot is not an undo record";
    ASSERT_EQ(events.calls.size(), 1u);
    EXPECT_EQ(events.calls[0].code, 4);
    EXPECT_EQ(clip->clipblock->boxextent, ivec3(3, 2, 2));

    // pasted in the ground at the same grid: the empty cells in front of the
    // wall leave the ground solid; a second copy replaces the block
    cursel = cells(ivec3(504, 480, 448), ivec3(1, 1, 1), 8, 0);
    applypaste(clip, cursel, true);
    EXPECT_EQ(cursel.boxextent, ivec3(3, 2, 2)) << "the selection takes the block's extent";
    EXPECT_EQ(undochain.count(), 1);
    for(int x = 504; x < 528; x += 8)
        for(int y = 480; y < 496; y += 8)
            for(int z = 0; z < 16; z += 8)
            {
                int size = 0;
                const cube &l = leaf(x, y, 448 + z, &size);
                if(x == 504) EXPECT_TRUE(l.issolid()) << "the ground stays under an empty cell";
                else EXPECT_EQ(cellat(x, y, 448 + z, 8), cellat(x, y, 512 + z, 8)) << x << " " << y << " " << z;
            }
    EXPECT_EQ(events.calls.back().code, 5);
    applycopy(clip, cells(ivec3(512, 480, 512), ivec3(1, 1, 1), 16, 0), false);
    EXPECT_EQ(clip->clipblock->boxextent, ivec3(1, 1, 1));
}

TEST_F(blockedittest, copysplitsnothingyetgivesthecellsofasplit)
{
    // two larger leaves of odd shapes, one of lava, beside the wall; a box
    // reaching out of them and into the wall's cells
    const ivec3 big(448, 448, 512), other(448, 512, 512);
    cube &a = findcubeat(big.x, big.y, big.z, 64);
    freecube(a);
    a.setshape(cubesolidword);
    pushedge(a.edgebytes[8], 5, 1);
    pushedge(a.edgebytes[2], 3, 0);
    setmaterial(a, materiallava);
    cube &b = findcubeat(other.x, other.y, other.z, 32);
    freecube(b);
    b.setshape(cubesolidword);
    pushedge(b.edgebytes[5], 6, 1);
    const struct
    {
        ivec3 origin, extent;
        int grid, facing;
    } cases[] = {
        {ivec3(472, 480, 512), ivec3(6, 5, 4), 8, 5},
        {ivec3(448, 448, 512), ivec3(3, 5, 2), 16, 0},
        {ivec3(456, 500, 520), ivec3(5, 4, 6), 4, 3},
        {ivec3(448, 448, 512), ivec3(1, 1, 1), 64, 2},
    };
    for(const auto &c : cases)
    {
        selection sel = cells(c.origin, c.extent, c.grid, c.facing);
        std::string world = worldbytes();
        cubeblock *copied = copyblockcells(sel.box());
        EXPECT_TRUE(worldbytes() == world) << "grid " << c.grid << ": the world is not split";
        // the same cells taken by splitting the world down to the grid
        cubeblock *split = copyblockcubes(sel.box(), sel.boxgrid);
        ASSERT_EQ(copied->cells(), split->cells());
        for(int i = 0; i < copied->cells(); i++)
        {
            std::string x, y;
            writecube(copied->cubes()[i], x);
            writecube(split->cubes()[i], y);
            EXPECT_TRUE(x == y) << "grid " << c.grid << ", cell " << i;
        }
        freecubeblock(copied, true);
        freecubeblock(split, true);
    }
}

TEST_F(blockedittest, pasteatahalfgridgivesahalfsizecopy)
{
    marknonsymmetric(ivec3(512, 488, 520));
    applycopy(clip, cells(ivec3(512, 480, 512), ivec3(1, 2, 2), 16, 0), false);
    cursel = cells(ivec3(448, 480, 512), ivec3(1, 1, 1), 8, 0);
    applypaste(clip, cursel, false);
    EXPECT_TRUE(events.calls.empty()) << "remote edits send nothing";
    int size = 0;
    for(int y = 480; y < 496; y += 8)
        for(int z = 512; z < 528; z += 8)
        {
            const cube &l = findcubeat(448, y, z, -8);
            EXPECT_EQ(lastfoundsize, 8);
            EXPECT_TRUE(l.subcubes || l.issolid()) << y << " " << z;
        }
    // the subdivided 16-cell at (512, 480, 512) holds the marked 8-cell as child 6;
    // it comes out as the 8-cell at (448, 480, 512) with that child's children at 2
    const cube &scaled = findcubeat(448, 480, 512, -8);
    ASSERT_TRUE(scaled.subcubes && scaled.subcubes[6].subcubes);
    EXPECT_EQ(scaled.subcubes[6].subcubes[1].facetex[2], 77);
    EXPECT_TRUE(leaf(448, 496, 520, &size).isempty()) << "nothing beyond the half-size box";
    EXPECT_TRUE(leaf(456, 488, 520, &size).isempty());
}

// the builder's settings a test changes, put back at its end
struct keptbuildsettings
{
    int v[4] = {vacubemax, vacubesize, vacubemin, filltjoints};
    ~keptbuildsettings() { vacubemax = v[0], vacubesize = v[1], vacubemin = v[2], filltjoints = v[3]; }
};

// the arrays and face masks as they are equal those of a whole build
static void expectwholebuild(const char *what, int size)
{
    auto record = [](std::vector<arrayrecord> &arrays, std::vector<int> &faces) {
        for(vertexarray *va : vertexarrays) arrays.push_back(arrayrecord(va, false));
        std::sort(arrays.begin(), arrays.end());
        writefaceentries(octroot, faces);
    };
    std::vector<arrayrecord> edited, whole;
    std::vector<int> editedfaces, wholefaces;
    record(edited, editedfaces);
    // as a map's load builds: the face bits from the t-joint pass (here
    // without its vertices), not from the neighbours the commit walks past
    freesubtreearrays(octroot);
    findalltjoints();
    tjoints.shrink(0);
    passfacesknown = true;
    buildvertexarrays();
    passfacesknown = false;
    record(whole, wholefaces);
    ASSERT_EQ(edited.size(), whole.size()) << what << ", arrays of " << size;
    for(size_t i = 0; i < edited.size(); i++) EXPECT_TRUE(edited[i] == whole[i]) << what << ", array " << i;
    EXPECT_TRUE(editedfaces == wholefaces) << what << ", arrays of " << size;
}

// the builder set for arrays of the given size (0: as it was)
static void buildwitharrays(const keptbuildsettings &kept, int size)
{
    vacubemin = size ? 0 : kept.v[2];
    vacubesize = size ? size : kept.v[1];
    freesubtreearrays(octroot);
    buildvertexarrays();
}

// the box copied, its cells changed by edit, pasted at to with its facing
// and undone, with arrays of 32 and the usual ones: the arrays and face
// masks after the paste and after the undo equal those of a whole build
template<class F> static void pasteandundoaswhole(editclip *&clip, const selection &box, const ivec3 &to, F edit)
{
    keptbuildsettings kept;
    filltjoints = 0;
    for(int size : {32, 0})
    {
        buildwitharrays(kept, size);
        std::string original = worldbytes();
        applycopy(clip, box, false);
        ASSERT_TRUE(clip && clip->clipblock);
        edit(clip->clipblock->cubes());
        cursel = editworldtest::cells(to, ivec3(1, 1, 1), box.boxgrid, box.boxfacing);
        applypaste(clip, cursel, true);
        ASSERT_FALSE(worldbytes() == original);
        expectwholebuild("paste", size);
        realclock += 16;
        // undo asks for a selection in view
        cursel = editworldtest::cells(ivec3(608, 464, 480), ivec3(1, 1, 1), 8, 0);
        edittest::run("undo");
        EXPECT_TRUE(worldbytes() == original);
        expectwholebuild("undo", size);
        trimundos(0);
        invalidateprevsel();
    }
}

// The commit of a paste rebuilds only the arrays round the box, finding the
// neighbours of their faces as it walks: the arrays and face masks after it,
// after its undo and after its redo, equal those of a build of the whole
// world as it then is, as a load builds it, with small arrays and the usual ones.
TEST_F(blockedittest, arraysafterapasteandundoequalawholebuild)
{
    keptbuildsettings kept;
    // the wall with its air and the ground under it, with an asymmetric cell
    // and lava, pasted half buried in the ground ahead
    marknonsymmetric(ivec3(512, 488, 520));
    filltjoints = 0;
    for(int size : {32, 0})
    {
        buildwitharrays(kept, size);
        // the build keeps face masks in the bytes of empty leaves: the world as built
        std::string original = worldbytes();
        applycopy(clip, cells(ivec3(496, 464, 480), ivec3(8, 8, 8), 8, 0), false);
        cursel = cells(ivec3(608, 464, 480), ivec3(1, 1, 1), 8, 0);
        applypaste(clip, cursel, true);
        std::string pasted = worldbytes();
        ASSERT_FALSE(pasted == original);
        expectwholebuild("paste", size);
        for(const char *step : {"undo", "redo", "undo"})
        {
            realclock += 16;
            run(step);
            EXPECT_TRUE(worldbytes() == (step[0] == 'u' ? original : pasted)) << step;
            expectwholebuild(step, size);
        }
        trimundos(0);
        invalidateprevsel();
    }
}

// Faces of the wall pushed in and a corner pulled, each commit after builds
// that kept the face bits of the cells round it, where the pushed cells and
// their neighbours keep their extensions: the arrays and face masks after
// each push, its undo and its redo equal those of a whole build.
TEST_F(blockedittest, pushedfacesbuildwhatawholebuildmakes)
{
    keptbuildsettings kept;
    filltjoints = 0;
    const struct
    {
        ivec3 at;
        int mode, pickcorner;
    } pushes[] = {{ivec3(512, 496, 528), 0, 0}, {ivec3(512, 512, 528), 2, 3}, {ivec3(512, 496, 528), 0, 0}};
    for(int size : {32, 0})
    {
        buildwitharrays(kept, size);
        for(const auto &p : pushes)
        {
            realclock += 16;
            cursel = cells(p.at, ivec3(1, 1, 1), 16, 0);
            cursel.pickcorner = p.pickcorner;
            applyeditface(1, p.mode, cursel, true);
            expectwholebuild("push", size);
        }
        for(const char *step : {"undo", "redo", "undo"})
        {
            realclock += 16;
            run(step);
            expectwholebuild(step, size);
        }
        trimundos(0);
        invalidateprevsel();
    }
}

// A block of solid cells pasted inside the ground, where the commit finds
// groups of eight buried leaves beside each other, beside larger leaves and
// beside a cell with lava and one with a pushed corner: the arrays and face
// masks after it and after its undo equal those of a whole build.
TEST_F(blockedittest, apasteburiedinthegroundbuildswhatawholebuildmakes)
{
    pasteandundoaswhole(clip, cells(ivec3(320, 320, 448), ivec3(4, 4, 4), 8, 0), ivec3(384, 384, 464), [](cube *c) {
        setmaterial(c[21], materiallava);
        pushedge(c[42].edgebytes[0], 2, 0);
    });
}

// Cells of grid 8 pasted into cells of 32 in thickened ground, where the
// commit meets whole buried subtrees beside ones that hold a lava leaf or a
// pushed corner, and one whose side meets an empty cell two levels down
// outside the box: the arrays and face masks after it and after its undo
// equal those of a whole build.
TEST_F(blockedittest, apastedeepinthegroundbuildswhatawholebuildmakes)
{
    solidbox(ivec3(256, 256, 384), ivec3(768, 768, 448), 64);
    findcubeat(512, 392, 456, 8).setshape(cubeemptyword);
    pasteandundoaswhole(clip, cells(ivec3(576, 384, 448), ivec3(16, 8, 4), 8, 4), ivec3(384, 384, 448), [](cube *c) {
        // another slot, so that every cell changes; by cell x + 16 (y + 8 z)
        for(int i = 0; i < 16 * 8 * 4; i++)
            for(int f = 0; f < 6; f++) c[i].facetex[f] = 3;
        setmaterial(c[1 + 16 * (5 + 8)], materiallava);
        pushedge(c[5 + 16 * (6 + 16)].edgebytes[0], 2, 0);
    });
}

// A paste over cells that already hold the clip's cubes marks only the cells
// it changes, or none: the world, every extension's lighting, normals, merges
// and chains, and the arrays come out as the first paste made them, cells lit
// since then in the box or beside it made bright again as any paste makes
// them, and the arrays round a paste that changes nothing stay where they were.
TEST_F(blockedittest, repastingcellsthatholdtheclipmakeswhatthefirstpastemade)
{
    struct keptsettings
    {
        int v[2] = {vacubesize, filltjoints};
        ~keptsettings() { vacubesize = v[0], filltjoints = v[1]; }
    } kept;
    // every cube with what an extension adds to it
    std::function<void(const cube &, std::string &)> writestate = [&](const cube &c, std::string &out) {
        writecube(c, out);
        const cubeextension *e = c.extinfo;
        out += e ? char(1 + (e->lightsurfs == brightsurfaces) + 2 * ownssurfaces(*e)) : '0';
        if(e) out += {char(e->matid), char(e->facenormals != nullptr), char(e->mergedfaces), char(e->mergeroots), char(e->vaslot < 0)};
        if(c.subcubes)
            for(int i = 0; i < 8; i++) writestate(c.subcubes[i], out);
    };
    auto state = [&] {
        std::string out;
        for(int i = 0; i < 8; i++) writestate(octroot[i], out);
        std::vector<int> faces;
        writefaceentries(octroot, faces);
        out.append((const char *)faces.data(), faces.size() * sizeof(int));
        return out;
    };
    auto arrays = [] {
        std::vector<arrayrecord> all;
        for(vertexarray *va : vertexarrays) all.push_back(arrayrecord(va, false));
        std::sort(all.begin(), all.end());
        return all;
    };
    auto buffers = [] {
        std::vector<const vertexarray *> all(vertexarrays.begin(), vertexarrays.end());
        std::sort(all.begin(), all.end());
        return all;
    };
    const ivec3 at(608, 464, 480), inside(616, 472, 488), beside(600, 472, 488);
    auto paste = [&] {
        realclock += 16;
        invalidateprevsel();
        cursel = cells(at, ivec3(1, 1, 1), 8, 0);
        applypaste(clip, cursel, true);
    };
    marknonsymmetric(ivec3(512, 488, 520));
    filltjoints = 0;
    for(int size : {32, kept.v[0]})
    {
        vacubesize = size;
        freesubtreearrays(octroot);
        buildvertexarrays();
        applycopy(clip, cells(ivec3(496, 464, 480), ivec3(8, 8, 8), 8, 0), false);
        paste();
        std::string first = state();
        std::vector<arrayrecord> firstarrays = arrays();
        ASSERT_EQ(undochain.count(), 1);

        std::vector<const vertexarray *> before = buffers();
        paste();
        EXPECT_TRUE(state() == first) << "the same again, arrays of " << size;
        EXPECT_TRUE(arrays() == firstarrays) << size;
        EXPECT_TRUE(buffers() == before) << "nothing marked, arrays of " << size;

        struct change
        {
            const char *what;
            ivec3 cell;
            bool lit; // else the cell is emptied or filled
        } table[] = {{"a lit cell inside", inside, true}, {"a lit cell beside", beside, true}, {"a cell inside edited", inside, false}};
        for(const change &k : table)
        {
            cube &c = findcubeat(k.cell.x, k.cell.y, k.cell.z, -8);
            ASSERT_TRUE(!c.subcubes) << k.what;
            if(k.lit) newcubesurfaces(c);
            else
            {
                bool empty = c.isempty();
                freecube(c);
                c.setshape(empty ? cubesolidword : cubeemptyword);
                markchanged(cells(k.cell, ivec3(1, 1, 1), 8, 0), true);
            }
            std::string changed = worldbytes();
            paste();
            EXPECT_TRUE(state() == first) << k.what << ", arrays of " << size;
            EXPECT_TRUE(arrays() == firstarrays) << k.what << ", arrays of " << size;
            realclock += 16;
            run("undo");
            EXPECT_TRUE(worldbytes() == changed) << k.what << ", undone";
            run("redo");
            EXPECT_TRUE(state() == first) << k.what << ", redone, arrays of " << size;
        }
        // back to the world before the first paste for the next array size
        while(!undochain.empty())
        {
            realclock += 16;
            run("undo");
        }
        trimundos(0);
    }
}

// A paste walks the world's cubes over its box with the block's cells: the
// world after it equals the one a lookup of each pasted cell from the root
// makes, whatever the facing, grid and extent, larger leaves split alike.
TEST_F(blockedittest, apastesfoundcellsequalthoseofalookupforeachcell)
{
    marknonsymmetric(ivec3(512, 488, 520));
    const struct
    {
        ivec3 from, extent, to;
        int grid, facing, pastegrid;
    } cases[] = {
        {ivec3(504, 480, 512), ivec3(3, 2, 5), ivec3(504, 480, 448), 8, 0, 8},
        {ivec3(504, 480, 512), ivec3(3, 2, 5), ivec3(640, 400, 512), 8, 1, 8},
        {ivec3(496, 472, 504), ivec3(4, 5, 3), ivec3(600, 464, 480), 8, 2, 8},
        {ivec3(496, 472, 504), ivec3(4, 5, 3), ivec3(576, 448, 448), 8, 3, 8},
        {ivec3(500, 484, 512), ivec3(6, 2, 3), ivec3(604, 452, 500), 4, 4, 4},
        {ivec3(500, 484, 512), ivec3(6, 2, 3), ivec3(580, 500, 452), 4, 5, 4},
        {ivec3(496, 480, 512), ivec3(2, 1, 2), ivec3(448, 480, 448), 16, 0, 8},
        // solid ground over a larger leaf of another shape, each of its cells pasted
        {ivec3(512, 512, 448), ivec3(2, 2, 2), ivec3(640, 640, 448), 8, 0, 8},
        // the wall's cells, the asymmetric one among them, over larger solid leaves, each pasted whole
        {ivec3(512, 480, 512), ivec3(4, 4, 4), ivec3(672, 640, 448), 8, 0, 8},
    };
    pushedge(findcubeat(640, 640, 448, 16).edgebytes[0], 2, 0);
    for(const auto &c : cases)
    {
        applycopy(clip, cells(c.from, c.extent, c.grid, c.facing), false);
        std::string world = worldbytes();
        realclock += 16;
        cursel = cells(c.to, ivec3(1, 1, 1), c.pastegrid, 0);
        invalidateprevsel();
        applypaste(clip, cursel, true);
        std::string walked = worldbytes();
        EXPECT_TRUE(walked != world) << "facing " << c.facing;
        run("undo");
        ASSERT_TRUE(worldbytes() == world) << "facing " << c.facing;
        // the block's cells looked up one by one, in its order
        selection sel = cells(c.to, clip->clipblock->boxextent, c.pastegrid, clip->clipblock->boxfacing);
        boxheader b = sel.box();
        const cube *src = clip->clipblock->cubes();
        forblockcoords(b, [&](int x, int y, int z) {
            const cube &s = *src++;
            if(s.subcubes || !s.isempty()) replacecube(s, blockcell(x, y, z, b, b.boxgrid));
        });
        markchanged(sel, true);
        EXPECT_TRUE(worldbytes() == walked) << "facing " << c.facing << ", grid " << c.pastegrid;
        // the walk pairs each cell with its own: pasted again, nothing changes
        boxheader part;
        ASSERT_TRUE(pastechangedpart(*clip->clipblock, b, part));
        EXPECT_TRUE(part.boxextent.iszero()) << "pasted again, facing " << c.facing << ", grid " << c.pastegrid;
        realclock += 16;
        trimundos(0);
    }
}

TEST_F(blockedittest, pastewithoutaholderorblockandpasttheedge)
{
    std::string world = worldbytes();
    cursel = cells(ivec3(448, 480, 512), ivec3(1, 1, 1), 8, 0);
    applypaste(clip, cursel, true);
    EXPECT_TRUE(events.calls.empty()) << "no holder: not even the event";
    clip = new editclip;
    applypaste(clip, cursel, true);
    ASSERT_EQ(events.calls.size(), 1u);
    EXPECT_TRUE(worldbytes() == world);
    EXPECT_TRUE(undochain.empty());

    // four wall cells pasted at the world's far edge: two lie outside
    applycopy(clip, cells(ivec3(512, 480, 512), ivec3(1, 4, 1), 8, 0), false);
    cursel = cells(ivec3(448, 1008, 512), ivec3(1, 1, 1), 8, 0);
    applypaste(clip, cursel, true);
    EXPECT_EQ(cursel.boxextent, ivec3(1, 4, 1));
    EXPECT_TRUE(leaf(448, 1008, 512).issolid() && leaf(448, 1016, 512).issolid());
    ASSERT_EQ(undochain.count(), 1) << "the cells inside are recorded";
    cursel = cells(ivec3(512, 480, 512), ivec3(1, 1, 1), 8, 0); // undo wants a selection in view
    run("undo");
    EXPECT_TRUE(leaf(448, 1016, 512).isempty());
}

TEST_F(blockedittest, rotationsquaresturnsandfollowsthefacing)
{
    marknonsymmetric(ivec3(512, 488, 520));
    // facing -x: rows along y, columns along z; 2 × 3 becomes 3 × 3
    const ivec3 o(512, 480, 512);
    cursel = cells(o, ivec3(1, 2, 3), 8, 0);
    std::string start;
    applyrotate(1, cursel, true);
    EXPECT_EQ(cursel.boxextent, ivec3(1, 3, 3));
    ASSERT_EQ(events.calls.size(), 1u);
    EXPECT_EQ(events.calls[0].code, 6);
    EXPECT_EQ(events.calls[0].arg1, 1);
    std::string one = worldbytes();
    for(int t = 0; t < 3; t++) applyrotate(1, cursel, true);
    start = worldbytes();
    EXPECT_TRUE(one != start);
    // a cell at row 1, column 1 ... the turned world comes back after four
    applyrotate(1, cursel, false);
    EXPECT_TRUE(worldbytes() == one);
    for(int t = 0; t < 3; t++) applyrotate(1, cursel, false);
    EXPECT_TRUE(worldbytes() == start) << "four turns";

    struct turncase
    {
        int facing, dir;
        bool likeone; // equals one turn of direction 1 facing -x
    } table[] = {{0, -1, false}, {0, 0, true}, {1, 1, false}, {1, -1, true}, {1, 0, true}};
    applyrotate(-1, cursel, false);
    std::string three = worldbytes();
    applyrotate(1, cursel, false);
    for(const turncase &k : table)
    {
        selection s = cells(o, ivec3(1, 3, 3), 8, k.facing);
        applyrotate(k.dir, s, false);
        std::string w = worldbytes();
        // the reference turned -x by 1 is "one"; -x by -1 is "three"
        EXPECT_TRUE(w == (k.likeone ? one : three)) << k.facing << " " << k.dir;
        selection back = cells(o, ivec3(1, 3, 3), 8, 0);
        applyrotate(k.likeone ? -1 : 1, back, false);
        EXPECT_TRUE(worldbytes() == start);
    }
}

TEST_F(blockedittest, flipsandemptyingkeeptheslots)
{
    marknonsymmetric(ivec3(512, 488, 520));
    struct flipcase
    {
        ivec3 origin, extent;
        int facing;
    } table[] = {{ivec3(504, 480, 512), ivec3(3, 2, 2), 0}, {ivec3(512, 480, 512), ivec3(1, 2, 3), 5},
                 {ivec3(512, 488, 512), ivec3(2, 1, 2), 3}};
    // the cells at the grid first, as the walks leave them
    for(int x = 504; x < 528; x += 8)
        for(int y = 480; y < 496; y += 8)
            for(int z = 512; z < 536; z += 8) findcubeat(x, y, z, 8);
    std::string start = worldbytes();
    for(const flipcase &k : table)
    {
        cursel = cells(k.origin, k.extent, 8, k.facing);
        applyflip(cursel, true);
        EXPECT_EQ(events.calls.back().code, 3);
        EXPECT_TRUE(worldbytes() != start) << k.facing;
        applyflip(cursel, false);
        EXPECT_TRUE(worldbytes() == start) << "two mirrors, facing " << k.facing;
    }
    // along x the two 8-layers of the wall change places: the marked cell's
    // lava child moves from the -x half to the +x half
    cursel = cells(ivec3(512, 488, 520), ivec3(2, 1, 1), 8, 0);
    applyflip(cursel, false);
    const cube &moved = findcubeat(520, 488, 520, -8);
    ASSERT_TRUE(moved.subcubes);
    EXPECT_EQ(cubematerial(moved.subcubes[5]), materiallava);

    cube &slotted = findcubeat(512, 480, 512, 8);
    slotted.facetex[3] = 99;
    cursel = cells(ivec3(512, 480, 512), ivec3(2, 2, 2), 8, 0);
    applydelcube(cursel, true);
    EXPECT_EQ(events.calls.back().code, 8);
    for(int x = 512; x < 528; x += 8)
        for(int y = 480; y < 496; y += 8)
        {
            const cube &c = findcubeat(x, y, 520, -8);
            EXPECT_TRUE(c.isempty() && !c.subcubes && !cubematerial(c)) << x << " " << y;
            EXPECT_EQ(c.edgeword(1) | c.edgeword(2), 0u);
        }
    EXPECT_EQ(findcubeat(512, 480, 512, -8).facetex[3], 99) << "face slots kept";
    run("undo");
    EXPECT_TRUE(findcubeat(512, 480, 512, -8).issolid());
}
