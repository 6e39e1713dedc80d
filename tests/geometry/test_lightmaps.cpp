// Lightmap pages: packing, sharing identical small lightmaps, bump-mapped
// pairs, grouping pages into textures (without GL), ambient lumels, the
// fixed-function conversion and the turning of old direction pages.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>
#include "tests/geometry/lightmapfixture.h"
#include "engine/world/world.h"
#include "engine/world/map.h"
#include "engine/render/render.h"

// Each insert gives the rectangle the corner of the free box it lands in and cuts the rest off as
// a second child. After 512x10 nothing is left to the right and 502 rows are left below, so child
// 1 is the whole 512x502 strip from y 10.
TEST_F(lightmaps, packingsplitsalongthesmallerleftover)
{
    packbox root;
    uint16_t x = 9, y = 9;
    // Both start at 9 so that the zeros expected next must have been written by the insert.
    ASSERT_TRUE(packboxinsert(root, x, y, 512, 10));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    ASSERT_TRUE(root.packchild[1]);
    const packbox &rest = *root.packchild[1];
    EXPECT_EQ(rest.packx, 0);
    EXPECT_EQ(rest.packy, 10);
    EXPECT_EQ(rest.packw, 512);
    EXPECT_EQ(rest.packh, 502);
    // The shorter side of the largest free box, here min(512, 502). Inserts below a node have to
    // bring it up to date, or later searches would skip or enter the wrong subtree.
    EXPECT_EQ(root.packavail, 502);
    // a narrow rectangle splits across, keeping the column beside it
    ASSERT_TRUE(packboxinsert(root, x, y, 10, 502));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 10);
    // The 10x502 column used up the left edge of the strip, so the next free corner is (10, 10).
    ASSERT_TRUE(packboxinsert(root, x, y, 20, 20));
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 10);
    freepacktree(root);
}

// Two 512x256 halves fill the box exactly. Once no room is left the children are dropped and
// packavail is 0, so even a 1x1 request is refused at the root.
TEST_F(lightmaps, fullsubtreesarefreedandrefuse)
{
    packbox root;
    uint16_t x, y;
    ASSERT_TRUE(packboxinsert(root, x, y, 512, 256));
    ASSERT_TRUE(packboxinsert(root, x, y, 512, 256));
    EXPECT_EQ(y, 256);
    EXPECT_EQ(root.packavail, 0);
    EXPECT_EQ(root.packchild[0], nullptr);
    EXPECT_FALSE(packboxinsert(root, x, y, 1, 1));
    // too large for the box at all
    packbox fresh;
    EXPECT_FALSE(packboxinsert(fresh, x, y, 513, 1));
}

// The limit applies to width and height separately: 3x3 is shared at limit 3, while 4x3 is not
// because its width is over. A limit of 0 turns sharing off.
TEST_F(lightmaps, identicalsmalllightmapsshareonerectangle)
{
    struct
    {
        int w, h, compress;
        bool shared;
    } cases[] = {{3, 3, 3, true}, {1, 1, 3, true}, {4, 3, 3, false}, {3, 3, 0, false}, {6, 6, 6, true}};
    for(auto &c : cases)
    {
        // The pages have to go before each case, or a rectangle with the same lumels from the case
        // before could be found again and spoil the count.
        freelightmaps();
        lightcompress = c.compress;
        lightsurface a = place(0, c.w, c.h, 77), b = place(0, c.w, c.h, 77);
        ASSERT_EQ(lmpages.length, 1);
        EXPECT_EQ(a.lmid, lmidreserved);
        EXPECT_EQ(a.lmx == b.lmx && a.lmy == b.lmy, c.shared) << c.w << "x" << c.h << " " << c.compress;
        // lmcount counts rectangles packed into the page, so a surface that reuses one does not
        // raise it.
        EXPECT_EQ(lmpages[0]->lmcount, c.shared ? 1 : 2);
    }
    // other content, or the same lumels of the other kind, get their own place
    freelightmaps();
    lightsurface a = place(0, 2, 2, 10), b = place(0, 2, 2, 11), c = place(1, 2, 2, 10);
    EXPECT_FALSE(a.lmx == b.lmx && a.lmy == b.lmy);
    EXPECT_NE(c.lmid, a.lmid);
    // bump-mapped ones compare their directions too
    freelightmaps();
    // The last argument is the direction byte. All three have the same colours, so only the
    // directions can tell e from d, and f finds d again.
    lightsurface d = place(1, 2, 2, 10, 255), e = place(1, 2, 2, 10, 200), f = place(1, 2, 2, 10, 255);
    EXPECT_FALSE(d.lmx == e.lmx && d.lmy == e.lmy);
    EXPECT_TRUE(d.lmx == f.lmx && d.lmy == f.lmy && d.lmid == f.lmid);
}

// Colours go to a kind-1 page and directions to the kind-2 page right after it, at the same x and
// y. A surface stores only the colour page's id, so the pair must stay adjacent and be packed
// alike.
TEST_F(lightmaps, bumpmappedlightmapsfillapairofpages)
{
    lightsurface a = place(1, 8, 4, 90, 200);
    ASSERT_EQ(lmpages.length, 2);
    EXPECT_EQ(lmpages[0]->lmkind, 1);
    EXPECT_EQ(lmpages[1]->lmkind, 2);
    lightsurface b = place(1, 8, 4, 91, 201);
    ASSERT_EQ(lmpages.length, 2);
    EXPECT_EQ(b.lmid, lmidreserved);
    EXPECT_EQ(lumel(*lmpages[0], b.lmx, b.lmy)[0], 91);
    EXPECT_EQ(lumel(*lmpages[1], b.lmx, b.lmy)[2], 201);
    EXPECT_EQ(lumel(*lmpages[1], a.lmx + 7, a.lmy + 3)[2], 200);
    EXPECT_EQ(lmpages[1]->lmcount, 2);
    // Two rectangles of 8x4 lumels: 2 * 32 = 64.
    EXPECT_EQ(lmpages[1]->lmlumels, 64);
    // a plain lightmap makes a plain page after the pair
    lightsurface c = place(0, 8, 4, 50);
    ASSERT_EQ(lmpages.length, 3);
    // An lmid is the page's index plus lmidreserved, so page 2 gives lmidreserved + 2.
    EXPECT_EQ(c.lmid, lmidreserved + 2);
    EXPECT_EQ(lmpages[2]->lmkind, 0);
}

TEST_F(lightmaps, acolourpagewithoutitsdirectionpageisnotused)
{
    // a stored kind-1 page that lost its partner, left open
    addpage(1, 0);
    addpage(0, 0);
    lightsurface a = place(1, 4, 4, 60, 250);
    ASSERT_EQ(lmpages.length, 4);
    // Page 0 has room, but page 1 is a plain page and cannot take the directions, so a new pair is
    // added as pages 2 and 3.
    EXPECT_EQ(a.lmid, lmidreserved + 2);
    EXPECT_EQ(lmpages[0]->lmcount, 0);
    EXPECT_EQ(lmpages[3]->lmkind, 2);
}

// Pages of one kind are laid out as 512x512 tiles. The batch value limits the tiles of a texture,
// hw limits its sides, and round lets a partly filled texture grow to the next layout. Three pages
// thus become one 1024x1024 texture with rounding, but 1024x512 and 512x512 without it.
TEST_F(lightmaps, pagesgroupintotextures)
{
    struct expect
    {
        int w, h;
    };
    struct
    {
        int pages, hw, batch, round;
        // Entries not listed are zero, and a width of 0 ends the list of expected textures.
        expect textures[6];
    } cases[] = {
        {5, 2048, 4, 4, {{1024, 1024}, {512, 512}}},
        {3, 2048, 4, 4, {{1024, 1024}}},
        {3, 2048, 4, 0, {{1024, 512}, {512, 512}}},
        {2, 2048, 0, 4, {{512, 512}, {512, 512}}},
        {2, 256, 4, 4, {{512, 512}, {512, 512}}},
        {9, 4096, 16, 16, {{2048, 2048}}}, // rounded up to 16 tiles
        {6, 4096, 8, 4, {{1024, 1024}, {1024, 512}}},
    };
    for(auto &c : cases)
    {
        freelightmaps();
        hwtexsize = c.hw;
        batchlightmaps = c.batch;
        roundlightmaptex = c.round;
        for(int i = 0; i < c.pages; i++) addpage(0, 200);
        uploadlightmaps();
        int n = 0;
        while(n < 6 && c.textures[n].w) n++;
        // The first lmidreserved textures belong to no page, so those made from pages are counted
        // after them.
        ASSERT_EQ(lightmapgltextures.length, lmidreserved + n) << c.pages << " pages, hw " << c.hw;
        for(int t = 0; t < n; t++)
        {
            EXPECT_EQ(lightmapgltextures[lmidreserved + t].texw, c.textures[t].w) << c.pages << " " << t;
            EXPECT_EQ(lightmapgltextures[lmidreserved + t].texh, c.textures[t].h) << c.pages << " " << t;
        }
        for(lmpage *p : lmpages) EXPECT_GE(p->lmtex, lmidreserved);
    }
    // five pages: four tiles row by row, then the fifth alone
    freelightmaps();
    hwtexsize = 2048;
    batchlightmaps = roundlightmaptex = 4;
    for(int i = 0; i < 5; i++) addpage(0, 200);
    uploadlightmaps();
    // Texture, x offset and y offset of each page. Six textures are reserved, so the first one
    // made here is number 6.
    const int tiles[5][3] = {{6, 0, 0}, {6, 512, 0}, {6, 0, 512}, {6, 512, 512}, {7, 0, 0}};
    for(int i = 0; i < 5; i++)
    {
        EXPECT_EQ(lmpages[i]->lmtex, tiles[i][0]) << i;
        EXPECT_EQ(lmpages[i]->lmoffsetx, tiles[i][1]) << i;
        EXPECT_EQ(lmpages[i]->lmoffsety, tiles[i][2]) << i;
    }
    // uploading again adds nothing; freeing the textures forgets the places
    uploadlightmaps();
    EXPECT_EQ(lightmapgltextures.length, 8);
    // The pages themselves survive this call. Their texture and offsets go back to -1, which lets
    // a later upload place them again.
    freelightmapgltextures();
    EXPECT_EQ(lightmapgltextures.length, 0);
    EXPECT_EQ(lmpages[4]->lmtex, -1);
    EXPECT_EQ(lmpages[4]->lmoffsetx, -1);
}

// The pages alternate between colour and direction, yet each kind is gathered into its own
// texture. Both pages of a pair must get the same offset, since one set of texture coordinates
// serves both.
TEST_F(lightmaps, directiontexturesfollowtheircolourtextures)
{
    for(int i = 0; i < 2; i++)
    {
        addpage(1, 200);
        addpage(2, 128);
    }
    addpage(0, 200);
    uploadlightmaps();
    ASSERT_EQ(lightmapgltextures.length, 9);
    EXPECT_EQ(lightmapgltextures[6].texkind, 1);
    EXPECT_EQ(lightmapgltextures[7].texkind, 2);
    EXPECT_EQ(lightmapgltextures[8].texkind, 0);
    for(int i = 0; i < 4; i += 2)
    {
        EXPECT_EQ(lmpages[i]->lmtex, 6);
        EXPECT_EQ(lmpages[i + 1]->lmtex, 7);
        EXPECT_EQ(lmpages[i]->lmoffsetx, lmpages[i + 1]->lmoffsetx);
    }
    // the fixed-function path uploads colour pages as plain ones and no directions
    freelightmapgltextures();
    renderpath = pathfixed;
    uploadlightmaps();
    ASSERT_EQ(lightmapgltextures.length, 7);
    EXPECT_EQ(lightmapgltextures[6].texkind, 0);
    EXPECT_EQ(lightmapgltextures[6].texw, 1024);
    // The two colour pages and the plain page now share one texture, and the plain page is its
    // third tile, at the start of the second row.
    EXPECT_EQ(lmpages[4]->lmoffsety, 512);
    EXPECT_EQ(lmpages[1]->lmtex, -1);
    EXPECT_EQ(lmpages[3]->lmtex, -1);
}

// Kind 15 is skipped by every path. The lone colour page is still uploaded but gets no ambient
// lumel, because there is no direction page to go with it.
TEST_F(lightmaps, kindsafilemaynamebeyondthethreegetnotexture)
{
    addpage(15, 0);
    addpage(2, 128);
    addpage(1, 0); // no direction page after it
    addpage(0, 0);
    uploadlightmaps();
    EXPECT_EQ(lmpages[0]->lmtex, -1);
    EXPECT_EQ(lmpages[0]->ambientx, -1);
    EXPECT_EQ(lmpages[2]->ambientx, -1);
    EXPECT_EQ(lmpages[3]->ambientx, 0);
    for(int i = 1; i < 4; i++) EXPECT_GE(lmpages[i]->lmtex, lmidreserved) << i;
    freelightmapgltextures();
    renderpath = pathfixed;
    uploadlightmaps();
    EXPECT_EQ(lmpages[0]->lmtex, -1);
    EXPECT_EQ(lmpages[1]->lmtex, -1);
    // Only the colour page and the plain page are uploaded here, and as both count as plain they
    // fit in one texture.
    EXPECT_EQ(lightmapgltextures.length, lmidreserved + 1);
}

// Only rows 0 and 1 of a page are searched, and the first lumel that fits wins. On a colour page
// the matching direction must also point straight out of the surface.
TEST_F(lightmaps, ambientlumelsearch)
{
    // black lumels are claimed; an ambient one is taken as it is
    lmpage &fresh = addpage(0, 0);
    lmpage &lit = addpage(0, 200);
    lmpage &late = addpage(0, 200);
    memset(lumel(late, 5, 1), 25, 3);
    memset(lumel(late, 0, 2), 0, 3); // row 2 is not searched
    memset(lumel(lit, 0, 2), 25, 3);
    lmpage &bump = addpage(1, 200);
    lmpage &dirs = addpage(2, 128);
    memset(lumel(bump, 3, 0), 25, 3);  // its direction is not flat
    memset(lumel(bump, 4, 0), 25, 3);
    // With x and y left at 128, a z of 255 makes this direction flat, so lumel 4 is the first to
    // pass.
    lumel(dirs, 4, 0)[2] = 255;
    // A black lumel could be claimed too, but the search has already stopped at 4.
    memset(lumel(bump, 9, 0), 0, 3);
    uploadlightmaps();
    EXPECT_EQ(fresh.ambientx, 0);
    EXPECT_EQ(fresh.ambienty, 0);
    // The claimed black lumel has been overwritten with the ambient level.
    EXPECT_EQ(lumel(fresh, 0, 0)[1], 25);
    EXPECT_EQ(lit.ambientx, -1);
    EXPECT_EQ(late.ambientx, 5);
    EXPECT_EQ(late.ambienty, 1);
    EXPECT_EQ(bump.ambientx, 4);
    EXPECT_EQ(dirs.ambientx, -1);
    // the texture takes the ambient lumel of its first page that has one
    ASSERT_GE(lightmapgltextures.length, 7);
    EXPECT_EQ(lightmapgltextures[6].ambientx, 0);
    EXPECT_EQ(lightmapgltextures[6].ambienty, 0);
    freelightmaps();
    addpage(0, 200);
    lmpage &second = addpage(0, 0);
    uploadlightmaps();
    // Texture positions add the page's offset: the second tile starts at x 512 and its lumel is at
    // 0.
    EXPECT_EQ(lightmapgltextures[6].ambientx, 512);
    EXPECT_EQ(lightmapgltextures[6].ambienty, 0);
    EXPECT_EQ(second.ambientx, 0);
}

// The z byte scales the colour: 255 keeps it, 128 and below leave nothing, and each channel is
// then raised to at least the ambient 25. With 191, about half, 200 becomes 99 and 100 becomes 49,
// while 50 drops to 24 and is lifted to 25.
TEST_F(lightmaps, fixedfunctionconversionfoldsthedirectionin)
{
    lmpage &colour = addpage(1, 0);
    lmpage &dirs = addpage(2, 128);
    struct
    {
        uint8_t c[3], dirz, out[3];
    } cases[] = {
        {{200, 100, 50}, 255, {200, 100, 50}},
        {{200, 100, 50}, 128, {25, 25, 25}},
        {{200, 100, 50}, 0, {25, 25, 25}},
        {{10, 60, 250}, 255, {25, 60, 250}},
        {{200, 100, 50}, 191, {99, 49, 25}},
    };
    int n = sizeof(cases) / sizeof(cases[0]);
    for(int i = 0; i < n; i++)
    {
        memcpy(lumel(colour, i, 0), cases[i].c, 3);
        lumel(dirs, i, 0)[2] = cases[i].dirz;
    }
    dynarray<uint8_t> tex;
    for(int i = 0; i < lmpagebytes; i++) tex.append(0);
    copylightmaptile(0, tex.data, lmpagesize, 0, 0, true);
    for(int i = 0; i < n; i++)
        for(int k = 0; k < 3; k++) EXPECT_EQ(tex[i * 3 + k], cases[i].out[k]) << i << " " << k;
    copylightmaptile(0, tex.data, lmpagesize, 0, 0, false);
    // Byte 3 is the red of the second lumel, which came out as 25 with conversion. Without it the
    // stored 200 is copied.
    EXPECT_EQ(tex[3], 200);
}

TEST_F(lightmaps, freeingclearseverything)
{
    place(0, 2, 2, 40);
    uploadlightmaps();
    ASSERT_EQ(lightmapgltextures.length, 7);
    freelightmaps();
    EXPECT_EQ(lmpages.length, 0);
    EXPECT_EQ(lightmapgltextures.length, 0);
    // the sharing table went with the pages
    lightsurface s = place(0, 2, 2, 40);
    // A leftover sharing entry would match these lumels and return a place in a page that no
    // longer exists.
    EXPECT_EQ(lmpages.length, 1);
    EXPECT_EQ(lmpages[0]->lmcount, 1);
    EXPECT_EQ(s.lmid, lmidreserved);
}

TEST_F(lightmaps, dumpwritesonebitmapperpageintothehome)
{
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char home[] = "/tmp/tmdumpXXXXXX";
    ASSERT_NE(mkdtemp(home), nullptr);
    sethomepath(home);
    addpage(0, 10);
    addpage(2, 128);
    dumplms();
    sethomepath("");
    for(int i = 0; i < 2; i++)
    {
        fixedstring name, path;
        formatfixed(name, "lightmap__%d.bmp", i);
        formatfixed(path, "%s/%s", home, name);
        FILE *f = fopen(path, "rb");
        ASSERT_TRUE(f) << path;
        fseek(f, 0, SEEK_END);
        // A 24-bit bitmap has 54 bytes of headers, and rows of 512 * 3 = 1536 bytes need no
        // padding.
        EXPECT_EQ(ftell(f), 54 + lmpagebytes);
        fclose(f);
        // rmdir only removes an empty directory, so each bitmap has to be deleted first.
        remove(path);
        EXPECT_FALSE(pathexists(name)) << "nothing in the working directory";
    }
    rmdir(home);
}

// ---------------------------------------------------------------------------
// map files

TEST_F(lightmaps, olddirectionpagesturnwiththeirslot)
{
    // The world is swapped for one solid cube, so the surface set up below is the only one that
    // refers to the direction page.
    cube *saved = octroot;
    octroot = alloccubes(cubeemptyword);
    cube &c = octroot[0];
    c.setshape(cubesolidword);
    for(int o = 0; o < 6; o++) c.facetex[o] = 1;
    newcubesurfaces(c);
    lightsurface &s = c.extinfo->lightsurfs[2];
    // The surface names the colour page, and its directions are found in the next page at the same
    // place: lumels 10 and 11 of row 20.
    s.lmid = lmidreserved;
    s.lmx = 10;
    s.lmy = 20;
    s.lmwidth = 2;
    s.lmheight = 1;
    addpage(1, 200);
    lmpage &dirs = addpage(2, 0);
    shaderentry bump = shaderentry(), flat = shaderentry();
    bump.type = shaderbumplightmap;
    flat.type = 0;
    texslot &slot = texslotbyindex(1, false);
    shaderentry *oldshader = slot.shader;
    int oldrotation = slot.rotation;
    // Directions turn around the middle of the byte range, so a negated component v becomes 255 -
    // v. Rotation 1 takes (10, 20) to (20, 255 - 10), rotation 2 negates both, and 4 and 5 mirror
    // only x or only y. Slots without a bump-lightmap shader, or with no shader, leave the page
    // alone.
    struct
    {
        shaderentry *shader;
        int rotation;
        uint8_t x, y;
    } cases[] = {{&bump, 0, 10, 20}, {&bump, 1, 20, 245}, {&bump, 2, 245, 235}, {&bump, 3, 235, 10},
                 {&bump, 4, 245, 20}, {&bump, 5, 10, 235}, {&flat, 1, 10, 20}, {nullptr, 1, 10, 20}};
    for(auto &t : cases)
    {
        // The turn is done in place, so the lumels are reset for each case or the rotations would
        // add up. Lumel 12 lies just past the rectangle as a control.
        for(int x = 10; x < 13; x++)
        {
            uint8_t *l = lumel(dirs, x, 20);
            l[0] = 10;
            l[1] = 20;
            l[2] = 30;
        }
        slot.shader = t.shader;
        slot.rotation = t.rotation;
        rotatelmdirections();
        EXPECT_EQ(lumel(dirs, 11, 20)[0], t.x) << t.rotation;
        EXPECT_EQ(lumel(dirs, 11, 20)[1], t.y) << t.rotation;
        EXPECT_EQ(lumel(dirs, 11, 20)[2], 30);
        // outside the face's rectangle nothing changes
        EXPECT_EQ(lumel(dirs, 12, 20)[0], 10);
    }
    // The slot outlives this test, while the shaders it points to are locals that end with it.
    slot.shader = oldshader;
    slot.rotation = oldrotation;
    freecubearray(octroot);
    octroot = saved;
}
