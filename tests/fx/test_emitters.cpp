// The emitters and the frame's particle work: kinds that name no renderer,
// refusal during the shadow pass and after the game's objects, trails,
// splash fades, fireballs, the emission timer, the glare pass, edit mode, the
// maxparticles hook and the lines of the debug listing.
#include "tests/fx/particlefixture.h"
#include "engine/core/core.h"

namespace
{
    // Summing over the whole renderer table also catches a particle that landed in a renderer the
    // test did not expect.
    int allparticles()
    {
        int n = 0;
        for(partrenderer *r : partrenderers) n += r->partcount();
        return n;
    }
}

// Each emitter that takes a kind has to check it before using it to find a renderer, since these
// numbers lead to none. The valid splash at the end uses the same point, which shows that the zero
// count came from the kinds and not from the distance to the camera.
TEST_F(particletest, akindwithoutarendereremitsnothing)
{
    const vec3 p(520, 512, 600);
    for(int kind : { -1, 24, 26, 27, 37, 1000 })
    {
        emitsplash(kind, 5, 100, p);
        emitsplashtimed(kind, 5, 100, p, 0);
        emittrail(kind, 100, p, p + vec3(10, 0, 0));
        emittext(p, "@x", kind, 100);
        emitmeter(p, 0.5f, kind, 100);
        emitflare(p, p + vec3(10, 0, 0), 100, kind, nullptr);
        emitfireball(p, 10, kind, 100);
    }
    EXPECT_EQ(allparticles(), 0);
    emitsplash(0, 5, 100, p);
    EXPECT_EQ(allparticles(), 5);
}

// Both splashes run under the same four flags, with a wipe after each count so that neither adds
// to the other. The plain splash heeds the shadow pass and the suppression; the timed one heeds
// the shadow pass, the water views and the timer.
TEST_F(particletest, emittersrefuseduringtheshadowpassandafterthegamesobjects)
{
    const vec3 p(520, 512, 600);
    struct row
    {
        bool shadow, suppressed, reflect, timer;
        int splash, timed;
    } const rows[] = {
        { false, false, false, true, 3, 3 },
        { true, false, false, true, 0, 0 },
        { false, true, false, true, 0, 3 },  // the timed splash does not look at suppression
        { false, false, true, true, 3, 0 },  // nor emits in a water view
        { false, false, false, false, 3, 0 }, // nor between timer ticks
    };
    for(const row &r : rows)
    {
        inshadowpass = r.shadow;
        particlesuppressed = r.suppressed;
        inreflectpass = r.reflect;
        emitnow = r.timer;
        emitsplash(0, 3, 100, p);
        EXPECT_EQ(allparticles(), r.splash) << r.shadow << r.suppressed << r.reflect << r.timer;
        wipeparticles();
        emitsplashtimed(0, 3, 100, p, 0);
        EXPECT_EQ(allparticles(), r.timed) << r.shadow << r.suppressed << r.reflect << r.timer;
        wipeparticles();
    }
}

// The count is twice the length, at least 1 and at most 500. Particle i sits i + 1 steps from the
// start, so the first is already one step along and the last is on the far end.
TEST_F(particletest, atrailhastwoparticlesaunitbetweenitsends)
{
    varenderer<vaquads> &smoke = va<vaquads>(13); // kind 21
    const vec3 from(100, 512, 600);
    emittrail(21, 100, from, from);
    ASSERT_EQ(smoke.livecount, 1);
    EXPECT_EQ(smoke.slots[0].origin, from);
    wipeparticles();

    emittrail(21, 100, from, from + vec3(1000, 0, 0));
    ASSERT_EQ(smoke.livecount, 500); // maxtrail
    // 1000 units would ask for 2000 particles; the limit of 500 stretches the step to 1000 / 500 =
    // 2, which puts the first at 100 + 2 and the last at 100 + 500 * 2.
    EXPECT_NEAR(smoke.slots[0].origin.x, 102, 1e-3);
    EXPECT_NEAR(smoke.slots[499].origin.x, 1100, 1e-2);
    for(int i = 0; i < smoke.livecount; i++)
    {
        const particlerec &p = smoke.slots[i];
        EXPECT_TRUE(p.fade >= 100 && p.fade < 200);
        for(int k = 0; k < 3; k++) EXPECT_TRUE(p.dest[k] >= -5 && p.dest[k] <= 5);
        EXPECT_FLOAT_EQ(p.size, 0.6f);
    }
    wipeparticles();
    emittrail(21, 100, from, from + vec3(10, 0, 0));
    EXPECT_EQ(smoke.livecount, 20);
}

// Below ten particles each fade is drawn at random from 1 to three times the given 100. From ten
// on the fades are spread evenly, so that a large splash thins out steadily.
TEST_F(particletest, splashfadesarerandomforfewandevenformany)
{
    varenderer<vaquads> &sparks = va<vaquads>(1); // kind 0
    const vec3 p(520, 512, 600);
    emitsplash(0, 9, 100, p);
    ASSERT_EQ(sparks.livecount, 9);
    for(int i = 0; i < 9; i++)
    {
        const particlerec &r = sparks.slots[i];
        EXPECT_TRUE(r.fade >= 1 && r.fade <= 300) << r.fade;
        EXPECT_LE(r.dest.length(), 150);
        EXPECT_EQ(r.origin, p);
        EXPECT_FLOAT_EQ(r.extra.number, -1); // the spark renderer does not collide
        EXPECT_FLOAT_EQ(r.size, 0.24f);
    }
    wipeparticles();
    emitsplash(0, 10, 100, p);
    ASSERT_EQ(sparks.livecount, 10);
    // Entry i is 300 - i * 299 / 9 in whole numbers: for i = 3, 897 / 9 is 99 after truncation,
    // which gives 201. The ends are exactly 300 and 1.
    const int expected[10] = { 300, 267, 234, 201, 168, 134, 101, 68, 35, 1 };
    for(int i = 0; i < 10; i++) EXPECT_EQ(sparks.slots[i].fade, expected[i]) << i;
    wipeparticles();
    // particlesize is a percentage: 50 halves the spark's 0.24 to 0.12.
    particlesize = 50;
    emitsplash(0, 1, 100, p);
    EXPECT_FLOAT_EQ(sparks.slots[0].size, 0.12f);
    particlesize = 100;
    // splashes far from the camera are not emitted
    emitsplash(0, 5, 100, p + vec3(0, 0, 1100));
    emitsplash(0, 0, 100, p);
    // The one left is the half-size spark from above; neither the distant splash nor the one of
    // zero particles added to it.
    EXPECT_EQ(sparks.livecount, 1);
}

// The growth is the given size less the particle's own 4. A fade of -1 asks for 25 per unit of
// growth: size 10 grows by 6 and lasts 150, size 4 does not grow and lasts 0. A fade of 700 is
// kept as it is. The head of the list is the newest fireball.
TEST_F(particletest, afireballgrowsfromthescaledkindsize)
{
    listrenderer &fireballs = (listrenderer &)slot(slotfireball);
    emitfireball(vec3(520, 512, 600), 4.0f, 22, -1);
    ASSERT_EQ(fireballs.partcount(), 1);
    EXPECT_EQ(fireballs.head->fade, 0);
    EXPECT_FLOAT_EQ(fireballs.head->extra.number, 0);
    emitfireball(vec3(520, 512, 600), 10.0f, 22, -1);
    EXPECT_EQ(fireballs.head->fade, 150);
    EXPECT_FLOAT_EQ(fireballs.head->extra.number, 6);
    EXPECT_FLOAT_EQ(fireballs.head->size, 4);
    emitfireball(vec3(520, 512, 600), 10.0f, 22, 700);
    EXPECT_EQ(fireballs.head->fade, 700);
}

// Frames 10 apart drive a period of 17, so the two never line up for long. Because the stored time
// is rounded down to a multiple of 17, the lateness of one firing is not carried into the next and
// the total stays near 1000 / 17 = 58.
TEST_F(particletest, theemissiontimerstaysonmultiplesofitsperiod)
{
    lastemittime = 0;
    int fired = 0, inarow = 0, longest = 0;
    for(int clock = 0; clock < 1000; clock += 10)
    {
        stepemissiontimer(clock);
        EXPECT_EQ(lastemittime % 17, 0) << clock;
        fired += emitnow;
        // Frames before the first firing are left out, as the timer needs a full period to start.
        if(!fired) continue;
        inarow = emitnow ? 0 : inarow + 1;
        if(inarow > longest) longest = inarow;
    }
    EXPECT_NEAR(fired, 1000 / 17, 1);
    EXPECT_EQ(longest, 1); // once running, never two frames without
    // a late frame fires once and stays aligned
    stepemissiontimer(5000);
    EXPECT_TRUE(emitnow);
    // 5000 is 2 past a multiple of 17, so the stored time is 4998.
    EXPECT_EQ(lastemittime, 5000 - 5000 % 17);
}

TEST_F(particletest, withoutparticleglaretheglarepassneitherstepsnordraws)
{
    emitsplash(0, 3, 100, vec3(520, 512, 600)); // sparks glare
    inglarepass = true;
    refractmode = -1;
    particleglare = 0;
    drawparticles(0);
    // Live sparks were waiting, so a builtat still at -1 shows that the pass left before filling
    // any vertices.
    EXPECT_EQ(va<vaquads>(1).builtat, -1);
    particleglare = 4;
}

TEST_F(particletest, editmodelabelseveryentityandrunsnoeffect)
{
    mapentity &fire = particleentity(vec3(520, 512, 600), 0);
    mapentity *light = new mapentity;
    light->entkind = entlight;
    light->entpos = vec3(500, 512, 600);
    entities.ents.append(light);
    // The selection holds indices into the entity list, and 0 is the fire, added first.
    selectedents.append(0);
    ineditmode = true;
    tickparticles();
    // The fire would have put a flame here had its effect run.
    EXPECT_EQ(slot(slotball).partcount(), 0);
    EXPECT_EQ(slot(10).partcount(), 3); // a label each, the selected one twice
    EXPECT_EQ(slot(slotbase).partcount(), 4); // two blue sparks each
    const particlerec &spark = va<vaquads>(slotbase).slots[0];
    EXPECT_EQ(spark.colour[0], 0x32);
    EXPECT_EQ(spark.colour[2], 0xFF);
    EXPECT_FLOAT_EQ(spark.size, 0.32f);
    const listrenderer &labels = (const listrenderer &)slot(10);
    // The list's head is its newest label, which belongs to the light because it comes last in the
    // entity list.
    EXPECT_STREQ(shownparticletext(labels.head), "light");
    selectedents.shrink(0);

    wipeparticles();
    ineditmode = false;
    // A full timer period has to pass, or the fire would emit nothing even outside edit mode.
    gameclock += 17;
    tickparticles();
    EXPECT_EQ(slot(10).partcount(), 0);
    EXPECT_EQ(slot(slotball).partcount(), 1);
    // beyond maxparticledistance an entity does nothing
    wipeparticles();
    fire.entpos = vec3(512, 512, 600 + 1025);
    gameclock += 17;
    tickparticles();
    EXPECT_EQ(allparticles(), 0);
}

TEST_F(particletest, maxparticlessetseveryvertexarrayrendereragain)
{
    emitsplash(0, 3, 100, vec3(520, 512, 600));
    // The change goes through the script so that the variable's hook runs; it gives the renderers
    // new slot arrays, and the sparks emitted before are lost.
    runscript("maxparticles 100");
    EXPECT_EQ(maxparticles, 100);
    EXPECT_EQ(va<vaquads>(1).slotcount, 100);
    EXPECT_EQ(va<vaquads>(1).livecount, 0);
    EXPECT_EQ(va<vatrails>(slottrail).slotcount, 100);
    maxparticles = 4000;
}

TEST_F(particletest, thelistingnamesthecounttypeflagsgravityandpicture)
{
    emitsplash(3, 2, 100, vec3(520, 512, 600));
    // A line is the live count, a tab, the type with its flags and, last in the brackets, the
    // gravity, then the picture. Slot 0 has the two particles just emitted; slot 8 has no picture,
    // so its line ends in a blank.
    struct row
    {
        int slot;
        const char *line;
    } const rows[] = {
        { 0, "2\tpart(m,r,c,2) blood.png" },
        { 8, "0\ttextup(l,-8) " },
        { 9, "0\ttape(g,0) flare.jpg" },
        { 15, "0\tlightning(g,t,0) lightning.jpg" },
        { 16, "0\tpart(-15) smoke.png" },
        { 19, "0\tflare(0) lensflares.png" },
    };
    for(const row &r : rows)
    {
        fixedstring line;
        formatrendererline(r.slot, line);
        EXPECT_STREQ(line, r.line) << r.slot;
    }
}
