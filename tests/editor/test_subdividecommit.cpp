// A commit rebuilds the arrays of what it changed: the subdivision seen from the editor.
#include <algorithm>
#include <vector>
#include "tests/geometry/buildfixture.h"
#include "engine/world/map.h"
#include "engine/editor/editor.h"

struct subdividetest : buildtest
{
};

TEST_F(subdividetest, mergedfaceabovethearraylevelgoestotheenclosingarray)
{
    makeworld(10, cubesolidword);
    vacubemin = 0;
    vacubesize = 32;
    // the 64-cell at the origin: solid below z = 32, empty above
    for(int x = 0; x < 64; x += 32)
        for(int y = 0; y < 64; y += 32) place(x, y, 32, 32, cubeemptyword);
    cube &a = place(16, 16, 16, 16, cubesolidword);
    // its top face is the root of a merged face over the whole 64-cell
    getcubeextension(a)->mergedfaces |= 1 << 5;
    addmergerec(a, 5, mergerec{0, 64 * 8, 0, 64 * 8});
    buildvertexarrays();
    vertexarray *inner = arrayat(0, 0, 0, 32), *outer = arrayat(0, 0, 0, 64);
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(inner->parent, outer);
    EXPECT_TRUE(inner->buildflags & 1);
    EXPECT_FALSE(inner->buildflags & 4);
    EXPECT_TRUE(outer->buildflags & 4);
    EXPECT_EQ(outer->trianglecount, 2);
    for(auto &level : mergelevels) EXPECT_TRUE(level.empty());

    // the enclosing cell alone is rebuilt: the kept inner array gives its merged face again
    freevertexarray(outer, true);
    findcubeat(0, 0, 0, 64).extinfo->vertarray = nullptr;
    editschanged = true;
    commitedits();
    outer = arrayat(0, 0, 0, 64);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(arrayat(0, 0, 0, 32), inner);
    EXPECT_EQ(inner->parent, outer);
    EXPECT_EQ(outer->trianglecount, 2);
    EXPECT_TRUE(outer->buildflags & 4);
}

TEST_F(subdividetest, commitrebuildsonlythefreedcells)
{
    makeworld(10, cubesolidword);
    vacubemin = 0;
    vacubesize = 128;
    place(16, 16, 16, 16, cubeemptyword);
    place(160, 16, 16, 16, cubeemptyword);
    buildvertexarrays();
    vertexarray *edited = arrayat(0, 0, 0, 128), *kept = arrayat(128, 0, 0, 128);
    ASSERT_NE(edited, nullptr);
    ASSERT_NE(kept, nullptr);
    // what the editor's invalidation does to an edited cell
    cube &c = findcubeat(0, 0, 0, 128);
    freevertexarray(edited, true);
    c.extinfo->vertarray = nullptr;
    commitedits();
    EXPECT_EQ(vertexarrays.length, 1) << "nothing pending, nothing built";
    editschanged = true;
    commitedits();
    EXPECT_FALSE(editschanged);
    EXPECT_EQ(vertexarrays.length, 2);
    EXPECT_EQ(arrayat(128, 0, 0, 128), kept);
    EXPECT_NE(arrayat(0, 0, 0, 128), nullptr);
    EXPECT_EQ(rootvertexarrays.length, 2);
}
