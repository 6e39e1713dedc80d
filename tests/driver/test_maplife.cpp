// The map as a whole: new maps, enlarging, the reset and the spawn choice.
#include "tests/driver/drivermapfixture.h"
#include "engine/physics/physics.h"

using maptest::drivermapfixture;

typedef drivermapfixture maplife;

static int maxleaf(cube *c, int size)
{
    int m = 0;
    for(int i = 0; i < 8; i++) m = greaterof(m, c[i].subcubes ? maxleaf(c[i].subcubes, size / 2) : size);
    return m;
}

TEST_F(maplife, newmapsizes)
{
    ineditmode = true;
    struct
    {
        int exp, span, mapsize;
    } cases[] = {{0, 1024, 10}, {9, 1024, 10}, {10, 1024, 10}, {12, 4096, 12}, {13, 8192, 13}, {14, 16384, 14}};
    for(auto &c : cases)
    {
        fixedstring cmd;
        formatfixed(cmd, "newmap %d", c.exp);
        runscript(cmd);
        EXPECT_EQ(worldspan, c.span) << c.exp;
        EXPECT_EQ(curmapheader.worldspan, c.span);
        EXPECT_EQ(runscriptint("mapsize"), c.mapsize);
        EXPECT_LE(maxleaf(octroot, worldspan / 2), 4096);
        EXPECT_EQ(client.created.last(), c.exp);
    }
    // the root cubes of 16384 are split once, solid below and empty above like their parents
    EXPECT_TRUE(octroot[0].subcubes[7].issolid());
    EXPECT_TRUE(octroot[4].subcubes[0].isempty());
    EXPECT_STREQ(curmapheader.titletext, "Untitled Map by Unknown");
    EXPECT_EQ(curmapheader.lightprecision, 32);
    EXPECT_EQ(curmapheader.formatver, 27);
}

TEST_F(maplife, refusedoutsideeditmode)
{
    addentity(entlight, vec3(1, 1, 1));
    EXPECT_FALSE(createemptymap(11, false, ""));
    EXPECT_STREQ(maptest::lastline(), "newmap only allowed in edit mode");
    runscript("mapenlarge");
    EXPECT_STREQ(maptest::lastline(), "mapenlarge only allowed in edit mode");
    EXPECT_EQ(worldspan, 1024);
    EXPECT_EQ(mapentities().length, 1);
    EXPECT_EQ(client.created.length, 0);
}

TEST_F(maplife, enlargekeepstheoldworldatthecorner)
{
    ineditmode = true;
    cube *old = octroot;
    findcubeat(0, 0, 600, 64).setshape(cubesolidword);
    runscript("mapenlarge");
    EXPECT_EQ(runscriptint("mapsize"), 11);
    EXPECT_EQ(octroot[0].subcubes, old);
    for(int i = 1; i < 4; i++) EXPECT_TRUE(octroot[i].issolid());
    for(int i = 4; i < 8; i++) EXPECT_TRUE(octroot[i].isempty());
    EXPECT_EQ(client.created.last(), -1);
    EXPECT_EQ(curmapheader.worldspan, 2048);
}

TEST_F(maplife, enlargestopsatthelargestworld)
{
    int savedspan = worldspan, savedbits = worldbits;
    worldspan = 1 << 20;
    worldbits = 20;
    maptest::alllines().shrink(0);
    EXPECT_FALSE(enlargeworld(true));
    EXPECT_EQ(worldspan, 1 << 20);
    EXPECT_EQ(maptest::alllines().length, 0);
    worldspan = savedspan;
    worldbits = savedbits;
}

TEST_F(maplife, resetemptiestheworldstate)
{
    addentity(entlight, vec3(1, 1, 1));
    efocus = 0;
    enthover = 0;
    oldhover = 0;
    bool speedknown = identknown("gamespeed");
    if(speedknown) setintvar("gamespeed", 50, false);
    clearworldstate();
    if(speedknown) { EXPECT_EQ(getintvar("gamespeed"), 100); }
    EXPECT_EQ(mapentities().length, 0);
    EXPECT_EQ(efocus, -1);
    EXPECT_EQ(enthover, -1);
    EXPECT_EQ(oldhover, -1);
}

TEST_F(maplife, spawnchoicewalksthestarts)
{
    addentity(entlight, vec3(1, 1, 1));
    // the starts lie in the open half of the new map, where the spawn search takes them as they are
    addentity(entplayerstart, vec3(2, 2, 602), 90, 1); // 1
    addentity(entplayerstart, vec3(3, 3, 603), 180, 2); // 2
    addentity(entlight, vec3(1, 1, 1));
    addentity(entplayerstart, vec3(4, 4, 604), 270, 1); // 4
    spawncursor = -1;
    spawncountdown = 4;
    dynent d;
    // seven steps over three starts for each of the first four choices; the
    // entity takes the start's heading, level, with its feet on the start
    int expect[] = {1, 2, 4, 1};
    for(int e : expect)
    {
        d.pitch = d.roll = 10;
        pickspawnpoint(&d, -1, -1);
        EXPECT_EQ(spawncursor, e);
        const mapentity &start = *mapentities()[e];
        EXPECT_EQ(d.pos, start.entpos + vec3(0, 0, d.heightbelow));
        EXPECT_EQ(d.yaw, start.entattrs[0]);
        EXPECT_EQ(d.pitch, 0);
        EXPECT_EQ(d.roll, 0);
    }
    EXPECT_EQ(spawncountdown, 0);
    pickspawnpoint(&d, -1, -1);
    EXPECT_GE(spawncursor, 1);
    // a tag that no start has sends the spawn to the centre
    pickspawnpoint(&d, -1, 3);
    EXPECT_EQ(spawncursor, -1);
    EXPECT_EQ(d.pos, vec3(worldspan / 2, worldspan / 2, worldspan / 2 + d.heightbelow));
    // an index that is no matching start counts as none
    spawncursor = 1;
    pickspawnpoint(&d, 0, 1);
    EXPECT_TRUE(spawncursor == 1 || spawncursor == 4);
    pickspawnpoint(&d, 99, -1);
}
