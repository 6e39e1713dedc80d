// drawmodel and the model batches without a GL window: models that write
// down what they are asked to do, occlusion queries from a made-up driver,
// and a camera with its frustum.  The order of render-state brackets and
// draws, the queries they happen in, the pool of batches and the culls.
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <string>
#include <vector>
#include "engine/models/modelsinternal.h"
#include "engine/geometry/geometryinternal.h"
#include "engine/physics/physics.h"
#include "engine/shell/shell.h"
#include "modellog.h"

using namespace modellog;

namespace
{
    loggedmodel *modela, *modelb, *modelc;

    struct modeldrawtest : ::testing::Test
    {
        dynent camera;

        static void SetUpTestSuite()
        {
            registermodel(modela = new loggedmodel("logged-a"));
            registermodel(modelb = new loggedmodel("logged-b"));
            registermodel(modelc = new loggedmodel("logged-c"));
        }

        void SetUp() override
        {
            events.clear();
            freeworldrender();
            fakegl::install();
            // at the origin looking along +y, everything ahead within the fog is in view
            camera.pos = vec3(0, 0, 4);
            camera.yaw = 180;
            camera.pitch = 0;
            cameraent = &camera;
            halffovx = halffovy = 1.2f;
            fog = 4000;
            setviewfrustum(camera.yaw, camera.pitch, camera.pos, -3.1416f, 3.1416f, -3.1416f, 3.1416f);
            flipquerybanks();
            gameclock = 1000;
        }
        void TearDown() override
        {
            if(activebatchcount >= 0) flushmodelbatches();
            freeworldrender();
            fakegl::remove();
            cameraent = nullptr;
            inreflectpass = false;
            refractmode = 0;
        }

        static void at(const char *name, float x, float y, int flags = 0, dynent *d = nullptr)
        {
            drawmodel(nullptr, name, 0, vec3(x, y, 0), 0, 0, flags, d, nullptr, 0);
        }
    };

    typedef std::vector<std::string> lines;
}

TEST_F(modeldrawtest, batchesdrawonemodelatatime)
{
    // outside the bracket every draw is immediate
    at("logged-a", 0, 50);
    EXPECT_EQ(take(), (lines{ "begin logged-a", "draw logged-a x0 -", "finish logged-a" }));

    beginmodelbatches();
    at("logged-a", 1, 50);
    at("logged-b", 2, 50);
    at("logged-a", 3, 50);
    at("logged-c", 40, 50, drawtranslucent);
    at("logged-c", -60, 50, drawtranslucent);
    at("logged-b", 100, 50, drawtranslucent);
    EXPECT_TRUE(events.empty());
    flushmodelbatches();
    EXPECT_EQ(take(), (lines{ "begin logged-a", "draw logged-a x1 -", "draw logged-a x3 -", "finish logged-a",
                              "begin logged-b", "draw logged-b x2 -", "finish logged-b",
                              // the translucent ones far to near, each model bracketed where it changes
                              "begin logged-b", "draw logged-b x100 - translucent", "finish logged-b",
                              "begin logged-c", "draw logged-c x-60 - translucent", "draw logged-c x40 - translucent",
                              "finish logged-c" }));
    EXPECT_EQ(activebatchcount, -1);
    at("logged-a", 0, 50);
    EXPECT_EQ(take().size(), 3u); // batching is off again
}

TEST_F(modeldrawtest, groupsunderonequery)
{
    queryrecord *shared = allocquery(&camera), *single = allocquery(&events), *empty = allocquery(modela);
    queryrecord *withtranslucent = allocquery(modelb);
    beginmodelbatches();
    at("logged-a", 1, 50);
    // a group over two models is drawn at once, inside its query, the last instances first
    beginmodelquery(shared);
    at("logged-a", 2, 50);
    at("logged-b", 3, 50);
    at("logged-b", 4, 50);
    closemodelquery();
    EXPECT_EQ(take(), (lines{ "beginquery q1", "begin logged-a", "draw logged-a x2 q1", "finish logged-a",
                              "begin logged-b", "draw logged-b x4 q1", "draw logged-b x3 q1", "finish logged-b",
                              "endquery" }));
    EXPECT_EQ(currentmodelquery, nullptr);
    // a group of one model waits in its batch
    beginmodelquery(single);
    at("logged-c", 5, 50);
    closemodelquery();
    EXPECT_TRUE(events.empty());
    // nothing drawn under a query: hidden without asking GL
    beginmodelquery(empty);
    closemodelquery();
    EXPECT_EQ(empty->querysamples, 0);
    EXPECT_TRUE(queryhidden(empty));
    // a translucent instance in a group's query stays in pool order inside it
    beginmodelquery(withtranslucent);
    at("logged-c", 6, 50, drawtranslucent);
    closemodelquery();
    at("logged-c", 7, 50, drawtranslucent);
    flushmodelbatches();
    EXPECT_EQ(take(), (lines{ "begin logged-a", "draw logged-a x1 -", "finish logged-a",
                              "beginquery q2", "begin logged-c", "draw logged-c x5 q2", "endquery",
                              "beginquery q4", "draw logged-c x6 q4 translucent", "endquery", "finish logged-c",
                              "begin logged-c", "draw logged-c x7 - translucent", "finish logged-c" }));
}

TEST_F(modeldrawtest, closingwithoutbatchesreadsashidden)
{
    queryrecord *q = allocquery(&camera);
    beginmodelquery(q);
    closemodelquery(); // batching is off
    EXPECT_EQ(q->querysamples, 0);
    beginmodelbatches();
    q = allocquery(&camera);
    beginmodelquery(q);
    closemodelquery(); // on, but no batch yet
    EXPECT_EQ(q->querysamples, 0);
    flushmodelbatches();
    EXPECT_TRUE(events.empty());
}

TEST_F(modeldrawtest, poolentriesarereused)
{
    beginmodelbatches();
    at("logged-a", 0, 50);
    at("logged-b", 0, 50);
    flushmodelbatches();
    int pool = modelbatchpool.length;
    EXPECT_EQ(modela->batchslot, 0);
    EXPECT_EQ(modelb->batchslot, 1);
    // the next pass in the other order: each takes the next entry, emptied
    beginmodelbatches();
    at("logged-b", 0, 50);
    at("logged-a", 0, 50);
    at("logged-a", 0, 50);
    EXPECT_EQ(modelb->batchslot, 0);
    EXPECT_EQ(modela->batchslot, 1);
    EXPECT_EQ(modelbatchpool.length, pool);
    EXPECT_EQ(modelbatchpool[0]->instances.length, 1);
    EXPECT_EQ(modelbatchpool[1]->instances.length, 2);
    flushmodelbatches();
}

TEST_F(modeldrawtest, cullsintheirorder)
{
    dynent d;
    d.lightinfo.updatetime = -1;
    auto drawn = [&](float x, float y, int flags, dynent *who) {
        events.clear();
        at("logged-a", x, y, flags, who);
        for(const std::string &e : events) if(e.compare(0, 4, "draw") == 0) return true;
        return false;
    };
    // flags 0: nothing is culled, not even behind the camera or a world away
    EXPECT_TRUE(drawn(0, -5000, 0, nullptr));
    // the radius is about 6.9: 200 radii away is culled by distance, behind the camera by the view
    EXPECT_TRUE(drawn(0, 1300, culldistance, nullptr));
    EXPECT_FALSE(drawn(0, 1500, culldistance, nullptr));
    EXPECT_TRUE(drawn(0, 1500, cullview, nullptr));
    EXPECT_FALSE(drawn(0, -50, cullview, nullptr));
    // a model without size is never culled by distance
    modela->half = vec3(0, 0, 0);
    modela->boundhalfsize = modela->boundcentre = vec3(0, 0, 0);
    EXPECT_TRUE(drawn(0, 100000, culldistance, nullptr));
    modela->half = vec3(4, 4, 4);
    modela->boundhalfsize = modela->boundcentre = vec3(0, 0, 0);

    // a dynent whose own query came back hidden: counted up to 2, its box queried again
    const int queried = cullview | cullquery;
    d.occlusionquery = allocquery(&d);
    fakegl::samples[d.occlusionquery->queryid] = 0;
    queryrecord *first = d.occlusionquery;
    EXPECT_FALSE(drawn(0, 50, queried, &d));
    EXPECT_EQ(d.occludedcount, 1);
    EXPECT_NE(d.occlusionquery, first);
    EXPECT_EQ(d.occlusionquery->queryowner, &d);
    EXPECT_NE(std::find(events.begin(), events.end(), "beginquery " + queryname(d.occlusionquery)), events.end());
    for(int i = 0; i < 3; i++)
    {
        fakegl::samples[d.occlusionquery->queryid] = 0;
        EXPECT_FALSE(drawn(0, 50, queried, &d));
    }
    EXPECT_EQ(d.occludedcount, 2);
    // too far away is culled first: the dynent is left alone
    fakegl::samples[d.occlusionquery->queryid] = 0;
    queryrecord *kept = d.occlusionquery;
    EXPECT_FALSE(drawn(0, 1500, queried | culldistance, &d));
    EXPECT_EQ(d.occlusionquery, kept);
    // in a reflection the hidden query culls without counting or querying
    inreflectpass = true;
    reflectz = -100;
    EXPECT_FALSE(drawn(0, 50, queried, &d));
    EXPECT_EQ(d.occlusionquery, kept);
    inreflectpass = false;
    reflectz = 1e16f;
    // with the camera inside its box there is no query to make
    camera.pos = vec3(0, 50, 4);
    EXPECT_FALSE(drawn(0, 50, queried, &d));
    EXPECT_EQ(d.occlusionquery, nullptr);
    camera.pos = vec3(0, 0, 4);
    // a query another owner took over is not the dynent's: drawn, lit and counted clear
    d.occlusionquery = allocquery(&camera);
    fakegl::samples[d.occlusionquery->queryid] = 0;
    EXPECT_TRUE(drawn(0, 50, queried, &d));
    EXPECT_EQ(d.occludedcount, 0);
    EXPECT_EQ(d.occlusionquery->queryowner, &d); // drawn inside a fresh query of its own
    EXPECT_NE(std::find(events.begin(), events.end(), "draw logged-a x0 " + queryname(d.occlusionquery)), events.end());
}

TEST_F(modeldrawtest, lightrecordsonceamillisecond)
{
    lightinfo light;
    drawmodel(&light, "logged-a", 0, vec3(0, 50, 0), 0, 0, updatelight, nullptr, nullptr, 0);
    EXPECT_EQ(light.updatetime, gameclock);
    EXPECT_EQ(light.colour, vec3(1, 1, 1)); // an unlit map lights fully
    light.colour = vec3(0.25f, 0.25f, 0.25f);
    drawmodel(&light, "logged-a", 0, vec3(0, 50, 0), 0, 0, updatelight, nullptr, nullptr, 0);
    EXPECT_EQ(light.colour, vec3(0.25f, 0.25f, 0.25f));
    gameclock++;
    drawmodel(&light, "logged-a", 0, vec3(0, 50, 0), 0, 0, updatelight, nullptr, nullptr, 0);
    EXPECT_EQ(light.colour, vec3(1, 1, 1));

    // a dynent keeps its own record; a model that does not load leaves it alone
    dynent d;
    d.occludedcount = 2;
    drawmodel(nullptr, "no-such-model", 0, vec3(0, 50, 0), 0, 0, updatelight | cullquery, &d, nullptr, 0);
    EXPECT_EQ(d.lightinfo.updatetime, -1);
    EXPECT_EQ(d.occludedcount, 2);
    drawmodel(nullptr, "logged-a", 0, vec3(0, 50, 0), 0, 0, updatelight, &d, nullptr, 0);
    EXPECT_EQ(d.lightinfo.updatetime, gameclock);
    EXPECT_EQ(d.occludedcount, 0);
}

// drawcharacter hands drawmodel the word, start and turned yaw it chose, at the feet
TEST_F(modeldrawtest, drawcharacterdrawsthroughdrawmodel)
{
    modela->logpose = true;
    dynent runner;
    runner.pos = vec3(3, 50, 20);
    runner.heightbelow = 14;
    runner.yaw = 10;
    runner.fwdmove = 1;
    drawcharacter(&runner, "logged-a", nullptr, 0, 0, 0, -1000, 0);
    std::vector<std::string> drawn = take();
    // another player: queried, and lit at least fullbright
    const std::string want = "draw logged-a x3 q1 anim " + std::to_string(0x102103 | animfullbright) + " start 0 yaw 100";
    std::string all;
    for(const std::string &e : drawn) all += e + "; ";
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), want), drawn.end()) << all;
    // a body long dead is not drawn at all
    runner.lifestate = lifedead;
    drawcharacter(&runner, "logged-a", nullptr, 0, 0, 0, gameclock - 20001, 0);
    EXPECT_TRUE(take().empty());
    modela->logpose = false;
}
