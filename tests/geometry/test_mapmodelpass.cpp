// The map-model pass without a GL window: hand-made visible arrays holding
// entity lists of map models, models that write down their draws and a
// made-up query driver.  Ordering, the trigger words and yaws, the query of
// every oqmm-th list, lists found hidden and brought back by their box, and
// the water views and glare scene.
#include <gtest/gtest.h>
#include <algorithm>
#include "engine/geometry/geometryinternal.h"
#include "engine/core/script.h"
#include "engine/fx/fx.h"
#include "engine/physics/physics.h"
#include "engine/shell/gamemodule.h"
#include "engine/shell/leastmodule.h"
#include "engine/world/map.h"
#include "engine/driver/driver.h"
#include "modellog.h"

using namespace modellog;

namespace
{
    typedef std::vector<std::string> lines;

    struct mapmodelpasstest : ::testing::Test
    {
        dynent camera;
        leastmodule::engineentities ents;
        vertexarray near, far;
        dynarray<cubeentlists *> nearlists, farlists;
        cubeentlists lists[3];

        static void SetUpTestSuite()
        {
            for(const char *n : { "mm-a", "mm-b" })
            {
                loggedmodel *m = new loggedmodel(n);
                m->logpose = true;
                registermodel(m);
            }
        }

        mapentity &addent(float x, float y, int yaw, int slot, int trigger = 0)
        {
            mapentity *e = new mapentity;
            e->entkind = entmapmodel;
            e->entpos = vec3(x, y, 0);
            e->entattrs[0] = int16_t(yaw);
            e->entattrs[1] = int16_t(slot);
            e->entattrs[2] = int16_t(trigger);
            ents.ents.append(e);
            return *e;
        }

        static void setlist(cubeentlists &l, int x, int y, int size)
        {
            l.listorigin = ivec3(x, y, 0);
            l.listsize = size;
            l.mmbbmin = ivec3(x, y, 0);
            l.mmbbmax = ivec3(x + size, y + size, 8);
        }

        void SetUp() override
        {
            events.clear();
            freeworldrender();
            fakegl::install();
            runscript("mapmodelreset; mmodel mm-a; mmodel mm-b");
            gameentities = &ents;
            camera.pos = vec3(8, 0, 4);
            camera.yaw = 180; // along +y
            cameraent = &camera;
            halffovx = halffovy = 1.2f;
            fog = 4000;
            setviewfrustum(camera.yaw, camera.pitch, camera.pos, -3.1416f, 3.1416f, -3.1416f, 3.1416f);

            // entities 0 and 1 in the far list (y 96..112), 4 in the near one (y 32..48),
            // 2 in both, 3 in the list that holds the camera
            addent(0, 100, 0, 0);
            addent(4, 104, 352, 1);
            addent(8, 40, -10, 0);
            addent(8, 8, 100, 1);
            addent(12, 40, 0, 0);
            setlist(lists[0], 0, 96, 16);
            setlist(lists[1], 0, 32, 16);
            setlist(lists[2], 0, 0, 16);
            lists[0].mapmodelents.append(0);
            lists[0].mapmodelents.append(1);
            lists[0].mapmodelents.append(2);
            lists[1].mapmodelents.append(2);
            lists[1].mapmodelents.append(4);
            lists[2].mapmodelents.append(3);
            // the far array first: the pass orders by distance itself
            farlists.append(&lists[0]);
            nearlists.append(&lists[1]);
            nearlists.append(&lists[2]);
            far.modellists = &farlists;
            near.modellists = &nearlists;
            far.frustumstate = near.frustumstate = 0;
            far.occlusionstate = near.occlusionstate = 0;
            far.nextvisible = &near;
            near.nextvisible = nullptr;
            visiblehead = &far;
            oqmm = 1;
        }
        void TearDown() override
        {
            far.modellists = near.modellists = nullptr;
            visiblehead = reflectedhead = nullptr;
            for(mapentity *e : ents.ents) delete e;
            gameentities = nullptr;
            cameraent = nullptr;
            freeworldrender();
            fakegl::remove();
            runscript("mapmodelreset");
            oqmm = 4;
            inreflectpass = false;
            refractmode = 0;
            reflectz = 1e16f;
        }

        // one frame of the pass: the query banks flip as the world pass does
        lines frame()
        {
            flipquerybanks();
            events.clear();
            drawmapmodels();
            return take();
        }
        static int count(const lines &l, const std::string &prefix)
        {
            return int(std::count_if(l.begin(), l.end(), [&](const std::string &e) { return e.compare(0, prefix.size(), prefix) == 0; }));
        }
    };
}

TEST(mapmodelwords, triggersandyaws)
{
    struct wordcase
    {
        int trigger, state, word, start;
    } words[] = {
        { 0, 0, 279, 0 }, { 0, 3, 279, 0 }, { 5, 0, 536, 0 }, { 5, 1, 24, 777 }, { 5, 2, 1048, 0 }, { 5, 3, 2072, 777 },
        { 5, 4, 279, 0 },
    };
    for(const wordcase &w : words)
    {
        mapentity e;
        e.entattrs[2] = int16_t(w.trigger);
        e.enttrigstate = uint8_t(w.state);
        e.enttrigmillis = 777;
        int start = -1;
        EXPECT_EQ(mapmodelanimword(e, start), w.word) << w.trigger << " " << w.state;
        EXPECT_EQ(start, w.start);
    }
    const int yaws[][2] = { { 352, 345 }, { -10, 0 }, { 100, 105 }, { 7, 0 }, { 8, 15 }, { 0, 0 }, { -8, 0 }, { -23, -15 } };
    for(const auto &y : yaws) EXPECT_EQ(snapyaw(y[0]), y[1]) << y[0];
}

TEST_F(mapmodelpasstest, neartofarwithonequeryalist)
{
    lines l = frame();
    // Near to far: the list holding the camera (never queried), the near list
    // (query 1, one model: drawn at the flush) and the far one (query 2 over
    // two models: drawn at once).  The entity in two lists, queued by the far
    // list that was gathered first, draws once, with the nearer list.
    EXPECT_EQ(l, (lines{ "beginquery q2", "begin mm-b", "draw mm-b x4 q2 anim 279 start 0 yaw 345", "finish mm-b",
                         "begin mm-a", "draw mm-a x0 q2 anim 279 start 0 yaw 0", "finish mm-a", "endquery",
                         "begin mm-b", "draw mm-b x8 - anim 279 start 0 yaw 105", "finish mm-b",
                         "beginquery q1", "begin mm-a", "draw mm-a x8 q1 anim 279 start 0 yaw 0",
                         "draw mm-a x12 q1 anim 279 start 0 yaw 0", "endquery", "finish mm-a" }))
        << ::testing::PrintToString(l);
    EXPECT_EQ(lists[2].listdistance, 0);
    EXPECT_EQ(lists[1].listdistance, 32);
    EXPECT_EQ(lists[0].listdistance, 96);
    EXPECT_EQ(lists[2].entquery, nullptr);
    EXPECT_EQ(lists[1].entquery->queryowner, &lists[1]);
    for(mapentity *e : ents.ents) EXPECT_EQ(e->entdrawqueued, 0);
}

TEST_F(mapmodelpasstest, everyoqmmthlistoverframes)
{
    // two lists can be queried a frame; with oqmm 3 the count runs on across frames
    oqmm = 3;
    int queried = 0;
    for(int f = 0; f < 6; f++) queried += count(frame(), "beginquery");
    EXPECT_EQ(queried, 4); // 12 chances, every third
    oqmm = 0;
    for(int f = 0; f < 3; f++) EXPECT_EQ(count(frame(), "beginquery"), 0);
    EXPECT_EQ(lists[0].entquery, nullptr);
    EXPECT_EQ(lists[1].entquery, nullptr);
}

TEST_F(mapmodelpasstest, hiddenlistsarequeriedbytheirbox)
{
    frame();
    // the far list's query counted nothing: its models stay away, its box is queried
    queryrecord *q = lists[0].entquery;
    ASSERT_NE(q, nullptr);
    fakegl::samples[q->queryid] = 0;
    lines l = frame();
    EXPECT_EQ(lists[0].listdistance, -1);
    EXPECT_EQ(count(l, "draw mm-a x0"), 0) << ::testing::PrintToString(l);
    EXPECT_EQ(count(l, "draw mm-b x4"), 0);
    EXPECT_EQ(count(l, "draw mm-a x8"), 1); // the shared entity comes from the near list
    ASSERT_NE(lists[0].entquery, q);
    ASSERT_NE(lists[0].entquery, nullptr);
    EXPECT_EQ(lists[0].entquery->queryowner, &lists[0]);
    // the box query is the last thing of the pass
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ(l[l.size() - 2], "beginquery " + queryname(lists[0].entquery));
    EXPECT_EQ(l.back(), "endquery");
    // the box was seen: one frame later the models are back
    l = frame();
    EXPECT_EQ(count(l, "draw mm-a x0"), 1) << ::testing::PrintToString(l);
    EXPECT_EQ(count(l, "draw mm-b x4"), 1);
    // without queries a hidden list is never found
    oqmm = 0;
    fakegl::samples.clear();
    frame();
    EXPECT_EQ(lists[0].entquery, nullptr);
}

TEST_F(mapmodelpasstest, vanishedtriggersandmissingslots)
{
    ents.ents[0]->entattrs[2] = 5;
    ents.ents[0]->enttrigstate = 1;
    ents.ents[0]->enttrigmillis = 300;
    ents.ents[1]->entattrs[2] = 5;
    ents.ents[1]->enttrigstate = 4;
    ents.ents[3]->entattrs[1] = 7; // no such slot
    lines l = frame();
    EXPECT_EQ(count(l, "draw mm-a x0 q2 anim 24 start 300"), 1) << ::testing::PrintToString(l);
    EXPECT_EQ(count(l, "draw mm-b"), 0);
    for(mapentity *e : ents.ents) EXPECT_EQ(e->entdrawqueued, 0);
}

TEST_F(mapmodelpasstest, waterviewsandtheglarescene)
{
    lines main = frame();
    // the glare scene draws what the main view drew, without queries
    refractmode = -1;
    events.clear();
    drawreflectedmapmodels();
    lines glare = take();
    EXPECT_EQ(count(glare, "draw"), count(main, "draw"));
    EXPECT_EQ(count(glare, "beginquery"), 0);
    // a refraction from above leaves out lists wholly above the water
    reflectz = 0;
    events.clear();
    drawreflectedmapmodels();
    EXPECT_EQ(count(take(), "draw"), 0);
    refractmode = 0;
    // a reflection collects the lists of the reflected arrays within reflectdist
    inreflectpass = true;
    reflectz = -10;
    reflectedhead = &near;
    near.nextreflected = &far;
    far.nextreflected = nullptr;
    near.viewdistance = 10;
    far.viewdistance = reflectdist + 1;
    events.clear();
    drawreflectedmapmodels();
    lines reflected = take();
    EXPECT_EQ(count(reflected, "draw"), 3) << ::testing::PrintToString(reflected);
    EXPECT_EQ(count(reflected, "draw mm-a x8"), 1);
    EXPECT_EQ(count(reflected, "draw mm-a x12"), 1);
    EXPECT_EQ(count(reflected, "draw mm-b x8"), 1);
    for(mapentity *e : ents.ents) EXPECT_EQ(e->entdrawqueued, 0);
}
