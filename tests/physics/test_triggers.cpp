// Map-model triggers, stepped with a clock of the test's own: firing and
// re-arming, holding and resetting, auto-reset, locked triggers with the
// trigger command and tagged chains, vanishing, and the level trigger aliases.
#include "tests/world/maptestmodule.h"
#include "engine/physics/physics.h"
#include "engine/shell/shell.h"

namespace
{
    struct countingentities : maptest::testentities
    {
        int fired = 0, animated = 0;
        void triggeranimated(mapentity &e) override { animated++; }
        void triggerfired(mapentity &e) override { fired++; }
    };

    // a new map as far as the world goes, for an alias to make mid-update
    void testnewmap()
    {
        maptest::deleteentities();
        maptest::emptyworld(10);
    }
    SCRIPTCOMMAND(testnewmap, "");

    bool monsternear = false;
    bool monsterat(const vec3 &p, float dist) { return monsternear; }

    struct triggertest : maptest::mapfixture
    {
        countingentities counting;
        triggersense sense;

        void SetUp() override
        {
            mapfixture::SetUp();
            gameentities = &counting;
            monsternear = false;
            sense.radius = 4;
            sense.now = 1;
            sense.anyonenear = monsterat;
            away();
            run("tcount = 0; tlast = none");
        }

        mapentity &model(int type, int tag = 0, vec3 pos = vec3(100, 100, 100))
        {
            mapentity &e = addentity(entmapmodel, pos);
            e.entattrs[2] = int16_t(type);
            e.entattrs[3] = int16_t(tag);
            return e;
        }
        // a script command at the test's clock
        void command(const char *script)
        {
            gameclock = sense.now;
            run(script);
            gameclock = 0;
        }
        static void run(const char *script) { delete[] runscript(script); }

        void near() { sense.feet = vec3(100, 105, 100); }     // 5 - 4 = 1 unit away
        void away() { sense.feet = vec3(100, 150, 100); }     // well out of both ranges
        void middle() { sense.feet = vec3(100, 118, 100); }   // 14: outside 12, inside 20
        // steps the clock and runs one update
        void step(int ms)
        {
            sense.now += ms;
            updatemodeltriggers(sense);
        }
        static int tcount() { return runscriptint("result $tcount"); }
        static int tlast() { return runscriptint("result $tlast"); }
    };
}

TEST_F(triggertest, plainfiresonceforthemap)
{
    mapentity &e = model(1);
    near();
    step(10);
    EXPECT_EQ(e.enttrigstate, 1);
    EXPECT_EQ(counting.fired, 1);
    EXPECT_EQ(counting.animated, 0); // type 1 has no animated bit
    step(999);
    EXPECT_EQ(e.enttrigstate, 1);
    step(1);
    EXPECT_EQ(e.enttrigstate, 0);
    away();
    step(100);
    near();
    step(100);
    EXPECT_EQ(e.enttrigstate, 0);
    EXPECT_EQ(counting.fired, 1);
}

TEST_F(triggertest, rearmfiresagainafterleaving)
{
    mapentity &e = model(5);
    near();
    step(10);
    step(1000);
    EXPECT_EQ(e.enttrigstate, 0);
    step(100); // still near: spent until the player leaves
    EXPECT_EQ(counting.fired, 1);
    away();
    step(10);
    near();
    step(10);
    EXPECT_EQ(e.enttrigstate, 1);
    EXPECT_EQ(counting.fired, 2);
    EXPECT_EQ(counting.animated, 0); // no animated bit
}

TEST_F(triggertest, holdandrearm)
{
    mapentity &e = model(7);
    near();
    step(10);
    step(1000);
    EXPECT_EQ(e.enttrigstate, 2); // stays triggered
    step(5000);
    EXPECT_EQ(e.enttrigstate, 2);
    away();
    step(10);
    near();
    step(10);
    EXPECT_EQ(e.enttrigstate, 3); // returning resets it
    EXPECT_EQ(counting.fired, 2);
    step(1000);
    EXPECT_EQ(e.enttrigstate, 0);
    step(10);
    EXPECT_EQ(e.enttrigstate, 0); // not while the player stays
    away();
    step(10);
    near();
    step(10);
    EXPECT_EQ(e.enttrigstate, 1);
}

TEST_F(triggertest, autoresetwaitsfornobodynear)
{
    mapentity &e = model(10);
    middle(); // the wide range reaches 20
    step(10);
    ASSERT_EQ(e.enttrigstate, 1);
    int firedat = sense.now;
    step(1000);
    EXPECT_EQ(e.enttrigstate, 2);
    away();
    step(6000 - (sense.now - firedat) - 1);
    EXPECT_EQ(e.enttrigstate, 2);
    monsternear = true;
    step(1);
    EXPECT_EQ(e.enttrigstate, 2); // a monster stands within 20 units
    monsternear = false;
    step(1);
    EXPECT_EQ(e.enttrigstate, 3);
    EXPECT_EQ(counting.animated, 2); // set off and reset
    step(1000);
    EXPECT_EQ(e.enttrigstate, 0);
}

TEST_F(triggertest, lockedrunsitsaliasandopensbycommand)
{
    run("level_trigger_5 = [tcount = (+ $tcount 1); tlast = $triggerstate]");
    mapentity &e = model(11, 5);
    near();
    step(10);
    step(10);
    EXPECT_EQ(e.enttrigstate, 0);
    EXPECT_EQ(tcount(), 1); // once per approach
    EXPECT_EQ(tlast(), -1);
    away();
    step(10);
    near();
    step(10);
    EXPECT_EQ(tcount(), 2);
    EXPECT_EQ(counting.fired, 0);
    // the trigger command opens it, and it stays open
    command("trigger 5 1");
    EXPECT_EQ(e.enttrigstate, 1);
    step(1000);
    EXPECT_EQ(e.enttrigstate, 2);
    away();
    step(10000);
    EXPECT_EQ(e.enttrigstate, 2);
    command("trigger 5 0");
    EXPECT_EQ(e.enttrigstate, 3);
    step(999);
    EXPECT_EQ(e.enttrigstate, 3);
    step(1);
    EXPECT_EQ(e.enttrigstate, 0);
    // a locked trigger without a tag does nothing when approached
    mapentity &untagged = model(11, 0, vec3(300, 300, 300));
    sense.feet = vec3(300, 300, 300);
    step(10);
    EXPECT_EQ(untagged.enttrigmillis, 0);
}

TEST_F(triggertest, settriggersstampstheclock)
{
    mapentity &e = model(11, 3);
    sense.now = 777;
    command("trigger 3 1");
    EXPECT_EQ(e.enttrigstate, 1);
    EXPECT_EQ(e.enttrigmillis, 777);
    EXPECT_EQ(counting.animated, 1);
    EXPECT_EQ(counting.fired, 0);
    command("trigger 4 1"); // another tag: untouched
    command("trigger 3 0"); // not held yet: nothing to close
    EXPECT_EQ(e.enttrigstate, 1);
}

TEST_F(triggertest, lockedchainfollows)
{
    run("level_trigger_6 = [tcount = (+ $tcount 1)]");
    mapentity &first = model(11, 6);
    mapentity &second = model(11, 6, vec3(400, 400, 400));
    first.enttrigstate = 1;
    first.enttrigmillis = sense.now;
    away();
    step(999);
    EXPECT_EQ(second.enttrigstate, 0);
    step(1);
    EXPECT_EQ(first.enttrigstate, 2);
    EXPECT_EQ(second.enttrigstate, 1); // starts its own when the first has finished
    EXPECT_EQ(second.enttrigmillis, sense.now);
    EXPECT_EQ(tcount(), 0); // the chain runs no alias
}

TEST_F(triggertest, vanishingtypes)
{
    for(int type : {12, 13, 14})
    {
        clearmap();
        mapentity &e = model(type, 2);
        if(type == 14)
        {
            // locked: only the command sets it off
            command("trigger 2 1");
        }
        else
        {
            near();
            step(10);
        }
        EXPECT_EQ(e.enttrigstate, 1) << type;
        step(1000);
        EXPECT_EQ(e.enttrigstate, 4) << type;
        away();
        step(10000);
        near();
        step(10);
        EXPECT_EQ(e.enttrigstate, 4) << type;
        resetmodeltriggers();
        EXPECT_EQ(e.enttrigstate, 0) << type;
        EXPECT_EQ(e.enttrigmillis, 0) << type;
        away();
    }
}

TEST_F(triggertest, deadplayerandothermodels)
{
    mapentity &e = model(1);
    mapentity &plain = model(0, 0, vec3(100, 100, 101)); // no trigger type
    mapentity &light = addentity(entlight, vec3(100, 100, 100));
    light.entattrs[2] = 1;
    near();
    sense.alive = false;
    step(10);
    EXPECT_EQ(e.enttrigstate, 0);
    sense.alive = true;
    step(10);
    EXPECT_EQ(e.enttrigstate, 1);
    EXPECT_EQ(plain.enttrigstate, 0);
    EXPECT_EQ(light.enttrigstate, 0);
}

TEST_F(triggertest, ranges)
{
    // plain types reach 12 units from the feet less the radius, wide ones 20
    struct
    {
        int type;
        float distance;
        bool fires;
    } cases[] = {{1, 15.9f, true}, {1, 16.1f, false}, {9, 23.9f, true}, {9, 24.1f, false}};
    for(auto &c : cases)
    {
        clearmap();
        mapentity &e = model(c.type);
        sense.feet = vec3(100, 100 + c.distance, 100);
        step(10);
        EXPECT_EQ(e.enttrigstate == 1, c.fires) << c.type << " at " << c.distance;
    }
}

TEST_F(triggertest, leveltriggerwithoutalias)
{
    triggerstate = 0;
    runleveltrigger(99, 1);
    EXPECT_EQ(triggerstate, 0);
    run("level_trigger_8 = [tlast = $triggerstate]");
    runleveltrigger(8, -1);
    EXPECT_EQ(tlast(), -1);
    EXPECT_EQ(triggerstate, -1);
    triggerstate = 0;
}

TEST_F(triggertest, aliasthatreplacesthemap)
{
    run("level_trigger_4 = [testnewmap]");
    model(11, 4);
    model(1, 4, vec3(100, 101, 100));
    near();
    step(10);
    EXPECT_EQ(mapentities().length, 0);
}
