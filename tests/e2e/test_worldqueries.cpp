// The occlusion queries the world pass asks, counted in a GL child on the
// fixed-function path.  On a generated grid of rooms seen from its player
// start, the arrays behind the walls ask a query of their own until their
// boxes have shown nothing, then share their queries in runs; with a
// generated PVS the arrays it hides ask nothing at all.  What is drawn stays
// what queries of their own draw (test_worldpictures.cpp).
#include <gtest/gtest.h>
#include <string>
#include "harness.h"
#include "glchild.h"
#include "worldview.h"
#include "engine/core/core.h"
#include "engine/shell/shell.h"
#include "engine/driver/driver.h"

using namespace e2e;

namespace
{
    const int shotw = 256, shoth = 192;

    void put(const std::string &key, long value) { childput(key, value); }

    // the frame's arrays with something to draw: believed hidden, drawn, and hidden by the PVS with or without a query
    void countarrays(const std::string &key)
    {
        long hidden = 0, drawn = 0, pvshidden = 0, pvsqueried = 0;
        for(vertexarray *va = visiblehead; va; va = va->nextvisible)
        {
            if(!va->batchcount) continue;
            if(va->occlusionstate) hidden++;
            else drawn++;
            if(pvsboxhidden(va->geometrymin, va->geometrymax - va->geometrymin))
            {
                pvshidden++;
                if(va->occlusionquery) pvsqueried++;
            }
        }
        put(key + ".queries", queriesused());
        put(key + ".hidden", hidden);
        put(key + ".drawn", drawn);
        put(key + ".pvshidden", pvshidden);
        put(key + ".pvsqueried", pvsqueried);
    }

    // frames from the player start, the first and the last counted
    void framesfromstart(const std::string &key, int frames)
    {
        vec3 eye;
        float yaw;
        if(!playerstart(eye, yaw)) return;
        cameraent->pos = eye;
        cameraent->yaw = yaw;
        cameraent->pitch = 0;
        for(int f = 1; f <= frames; f++)
        {
            worldframe(shotw, shoth);
            if(f == 1 || f == frames) countarrays(key + std::to_string(f));
        }
    }

    int countqueries(const std::string &home)
    {
        worldscene s;
        sethomepath((home + "/").c_str());
        if(!openrenderer(shotw, shoth, 0)) return 1;
        s.open();
        put("occlusion", capocclusion);
        if(!loadmap("rooms", nullptr)) return 2;
        framesfromstart("rooms", 8);
        if(!loadmap("smallrooms", nullptr)) return 2;
        runscript("pvsthreads 4; genpvs 64");
        put("viewcells", viewcellcount());
        runscript("pvs 0");
        framesfromstart("pvs0.", 8);
        runscript("pvs 1");
        framesfromstart("pvs1.", 8);
        return 0;
    }
}

TEST(worldqueries, hiddenroomsshareaqueryandthepvsasksnone)
{
    std::string home = freshdir("tmworldqueries");
    ASSERT_EQ(generatemap(home, "rooms", "rooms", {"12", "3"}).status, 0);
    ASSERT_EQ(generatemap(home, "rooms", "smallrooms", {"4", "2"}).status, 0);
    childreport r = runglchild([&] { return countqueries(home); });
    ASSERT_EQ(r.status, 0) << r.text();
    ASSERT_EQ(r.num("occlusion"), 1) << r.text();

    // the first frame has every array in view asking alone; once their boxes showed nothing the hidden share
    EXPECT_GT(r.num("rooms1.queries"), 200) << r.text();
    EXPECT_GT(r.num("rooms8.hidden"), 200) << r.text();
    EXPECT_LT(r.num("rooms8.queries"), r.num("rooms8.hidden") / 4) << r.text();

    // the PVS takes arrays out of view before any query, and those it hides in view ask nothing
    EXPECT_GT(r.num("viewcells"), 10) << r.text();
    EXPECT_LT(r.num("pvs1.8.hidden"), r.num("pvs0.8.hidden")) << r.text();
    EXPECT_GT(r.num("pvs1.8.pvshidden"), 0) << r.text();
    EXPECT_EQ(r.num("pvs1.8.pvsqueried"), 0) << r.text();
    EXPECT_LE(r.num("pvs1.8.queries"), r.num("pvs0.8.queries")) << r.text();
}
