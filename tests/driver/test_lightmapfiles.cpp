// The lightmap parts of map files: the face records of a leaf and the type
// byte of a page, by version.
#include "tests/geometry/lightmapfixture.h"
#include "engine/driver/driver.h"
#include "tools/oldmaps.h"

namespace
{
    struct lightmapfiles : lightmaps
    {
        // one solid leaf whose face records carry the given ids
        static void readleaf(cube &c, int version, const int ids[6], int pages, int lmx = 4, int width = 2)
        {
            mapwriter w;
            w.put(2);
            for(int o = 0; o < 6; o++) w.putu16(1);
            int mask = 0;
            for(int o = 0; o < 6; o++) if(ids[o] >= 0) mask |= 1 << o;
            w.put(mask);
            for(int o = 0; o < 6; o++)
            {
                if(ids[o] < 0) continue;
                for(int k = 0; k < 8; k++) w.put(0);
                w.put(width);
                w.put(2);
                w.putu16(lmx);
                w.putu16(4);
                w.putu16(ids[o]);
            }
            mapreader r;
            r.usememory(w.bytes.data, w.bytes.length);
            octreereader rd{r, version, pages};
            readcube(rd, c, 64);
            EXPECT_FALSE(rd.garbage);
        }

        // a whole stream of the version with empty cubes and one page: its type
        // byte, the given bytes after it, then lumels of 7
        static int readpage(int version, int type, stagedmap &s, const uint8_t *after = nullptr, int n = 0)
        {
            mapwriter w;
            oldmaps::putheader(w, version, 0, 1, 0);
            w.put(3);
            w.put("fps", 4);
            w.putu16(0);
            w.putu16(0);
            w.putu16(0);
            for(int k = 0; k < 8; k++)
            {
                w.put(1);
                for(int o = 0; o < 6; o++) w.putu16(1);
                w.put(0);
            }
            w.put(type);
            w.put(after, n);
            for(int i = 0; i < lmpagebytes; i++) w.put(7);
            mapreader r;
            r.usememory(w.bytes.data, w.bytes.length);
            return readmapstream(r, s, "test");
        }
    };
}

TEST_F(lightmapfiles, facerecordsendwiththeleastsurfaces)
{
    cube *root = alloccubes(cubeemptyword);
    const int bright[6] = {0, 2, -1, -1, 2, -1}, ambient[6] = {0, -1, 0, -1, -1, -1};
    const int lit[6] = {6, 2, -1, -1, -1, -1}, unbacked[6] = {7, -1, -1, -1, -1, -1};
    readleaf(root[0], 27, bright, 1);
    EXPECT_EQ(root[0].extinfo->lightsurfs, brightsurfaces);
    readleaf(root[1], 27, ambient, 1);
    EXPECT_EQ(root[1].extinfo->lightsurfs, nullptr);
    readleaf(root[2], 27, lit, 1);
    ASSERT_TRUE(root[2].extinfo->lightsurfs && root[2].extinfo->lightsurfs != brightsurfaces);
    EXPECT_EQ(root[2].extinfo->lightsurfs[0].lmid, 6);
    EXPECT_EQ(root[2].extinfo->lightsurfs[1].lmid, 2);
    EXPECT_EQ(root[2].extinfo->lightsurfs[5].lmid, 0);
    // an id past the stored pages falls back to ambient
    readleaf(root[3], 27, unbacked, 1);
    EXPECT_EQ(root[3].extinfo->lightsurfs, nullptr);
    // so does a rectangle that does not fit on its page
    readleaf(root[4], 27, lit, 1, 511);
    EXPECT_EQ(root[4].extinfo->lightsurfs, brightsurfaces);
    readleaf(root[5], 27, lit, 1, 258, 255);
    EXPECT_EQ(root[5].extinfo->lightsurfs, brightsurfaces);
    readleaf(root[6], 27, lit, 1, 257, 255);
    ASSERT_TRUE(root[6].extinfo->lightsurfs && root[6].extinfo->lightsurfs != brightsurfaces);
    EXPECT_EQ(root[6].extinfo->lightsurfs[0].lmx, 257);
    freecubearray(root);
}

TEST_F(lightmapfiles, pagetypebytebyversion)
{
    const uint8_t position[4] = {4, 0, 9, 0}, offpage[4] = {0, 3, 9, 0};
    struct
    {
        int version, type;
        const uint8_t *after;
        int kind, ambientx, ambienty;
    } cases[] = {
        {17, 0x81, nullptr, 1, -1, -1},  // no ambient position before version 20
        {20, 0x81, position, 1, 4, 9},
        {27, 0x80, offpage, 0, -1, -1}, // off the page: no ambient lumel
        {27, 0x02, nullptr, 2, -1, -1},
        {16, 7, nullptr, 0, -1, -1},     // no type byte: the 7 is the first lumel byte
    };
    for(auto &c : cases)
    {
        stagedmap s;
        EXPECT_EQ(readpage(c.version, c.type, s, c.after, c.after ? 4 : 0), mapread) << c.version;
        ASSERT_EQ(s.lightmaps.length, 1) << c.version;
        const lmpage &p = *s.lightmaps[0];
        EXPECT_EQ(p.lmkind, c.kind) << c.version;
        EXPECT_EQ(p.ambientx, c.ambientx) << c.version;
        EXPECT_EQ(p.ambienty, c.ambienty) << c.version;
        EXPECT_EQ(p.lmdata[0], 7) << c.version;
        EXPECT_EQ(p.lmdata[lmpagebytes - 1], 7) << c.version;
        // loaded pages are closed
        EXPECT_EQ(p.packroot.packavail, 0);
        EXPECT_EQ(p.packroot.packchild[0], nullptr);
    }
}
