// The vertex-array renderers: one-frame particles, a full renderer, steps
// within one game millisecond, removals that move the last particle into the
// hole, owners, texture corners and colours, the fade under water and the
// bands of tapes.
#include "tests/fx/particlefixture.h"

namespace
{
    // the middle of a slot's four vertices
    vec3 quadcentre(const partvertex *q)
    {
        vec3 c;
        for(int k = 0; k < 4; k++) c += vec3(q[k].pos[0], q[k].pos[1], q[k].pos[2]);
        return c / 4;
    }
}

TEST_F(particletest, aoneframevaparticleisbuiltoncewhereitwasborn)
{
    varenderer<vaquads> r("x", typepart, 20, 0);
    r.prepare(8);
    for(int fade = 0; fade <= 5; fade++)
    {
        r.spawnpart(vec3(500, 500, 600), vec3(100, 100, 100), fade, 0xFF8040, 2);
        gameclock += 300;
        r.step();
        ASSERT_EQ(r.livecount, 1) << fade;
        EXPECT_EQ(quadcentre(r.quads), vec3(500, 500, 600)) << fade;
        for(int k = 0; k < 4; k++) EXPECT_EQ(r.quads[k].colour[3], 255) << fade;
        gameclock++;
        r.step();
        EXPECT_EQ(r.livecount, 0) << fade;
    }
}

TEST_F(particletest, afullrendererreplacesarandomparticle)
{
    varenderer<vaquads> r("x", typepart, 0, 0);
    r.prepare(4);
    for(int i = 0; i < 4; i++) r.spawnpart(vec3(float(i), 0, 600), vec3(0, 0, 0), 1000, 0xFFFFFF, 1);
    r.step();
    particlerec *p = r.spawnpart(vec3(99, 0, 600), vec3(0, 0, 0), 1000, 0x102030, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(r.livecount, 4);
    int index = int(p - r.slots);
    ASSERT_TRUE(index >= 0 && index < 4);
    EXPECT_EQ(r.slots[index].origin, vec3(99, 0, 600));
    EXPECT_TRUE(p->flags & partrewrite);
    gameclock++;
    r.step();
    EXPECT_FALSE(p->flags & partrewrite);
    const partvertex *q = &r.quads[4 * index];
    EXPECT_EQ(quadcentre(q), vec3(99, 0, 600));
    EXPECT_EQ(q[0].colour[0], 0x10);
    EXPECT_EQ(q[0].colour[2], 0x30);
    // a renderer that was never prepared takes nothing
    varenderer<vaquads> unprepared("x", typepart, 0, 0);
    EXPECT_EQ(unprepared.spawnpart(vec3(0, 0, 0), vec3(0, 0, 0), 1, 0, 1), nullptr);
}

TEST_F(particletest, asecondstepinonemillisecondchangesnothinguntilaspawnoradrop)
{
    varenderer<vaquads> r("x", typepart | parttracked, 0, 0);
    r.prepare(4);
    dynent owner;
    r.spawnpart(vec3(500, 500, 600), vec3(0, 0, 0), 1000, 0xFFFFFF, 1)->extra.owner = &owner;
    r.step();
    r.quads[0].pos[0] = 12345;
    r.step();
    EXPECT_EQ(r.quads[0].pos[0], 12345);
    r.spawnpart(vec3(400, 500, 600), vec3(0, 0, 0), 1000, 0xFFFFFF, 1);
    r.step();
    EXPECT_NE(r.quads[0].pos[0], 12345);
    EXPECT_EQ(r.livecount, 2);
    // the owner's particle goes at the next step, in the same millisecond
    r.dropowner(&owner);
    r.step();
    EXPECT_EQ(r.livecount, 1);
    EXPECT_EQ(r.slots[0].origin, vec3(400, 500, 600));
    r.dropowner(nullptr);
    r.step();
    EXPECT_EQ(r.livecount, 0);
    // an untracked renderer ignores drops
    varenderer<vaquads> untracked("x", typepart, 0, 0);
    untracked.prepare(2);
    untracked.spawnpart(vec3(0, 0, 0), vec3(0, 0, 0), 1000, 0, 1);
    untracked.dropowner(nullptr);
    untracked.step();
    EXPECT_EQ(untracked.livecount, 1);
}

TEST_F(particletest, removalsmovethelastliveparticleintothehole)
{
    struct row
    {
        const char *name;
        bool dead[4];
        int live;
        float origins[3]; // x of the slots that stay, in order
    } const rows[] = {
        { "last", { false, false, false, true }, 3, { 0, 1, 2 } },
        { "middle", { false, true, false, false }, 3, { 0, 3, 2 } },
        { "the last two", { false, false, true, true }, 2, { 0, 1, -1 } },
        { "the first and the last", { true, false, false, true }, 2, { 2, 1, -1 } },
        { "all", { true, true, true, true }, 0, { -1, -1, -1 } },
    };
    for(const row &rw : rows)
    {
        varenderer<vaquads> r("x", typepart, 0, 0);
        r.prepare(4);
        for(int i = 0; i < 4; i++) r.spawnpart(vec3(float(i), 0, 600), vec3(0, 0, 0), 1000, 0xFFFFFF, 1);
        r.step();
        for(int i = 0; i < 4; i++)
            if(rw.dead[i]) r.slots[i].fade = -1;
        gameclock++;
        r.step();
        ASSERT_EQ(r.livecount, rw.live) << rw.name;
        for(int i = 0; i < rw.live; i++)
        {
            EXPECT_EQ(r.slots[i].origin.x, rw.origins[i]) << rw.name << " slot " << i;
            EXPECT_NEAR(quadcentre(&r.quads[4 * i]).x, rw.origins[i], 1e-4) << rw.name << " slot " << i;
        }
        gameclock--;
    }
}

TEST_F(particletest, cornersandcoloursfollowthesflagsandtheinverseblend)
{
    // blood: a random quarter of the picture and the colour scaled by the blend
    varenderer<vaquads> &blood = va<vaquads>(slotblood);
    particlerec *p = blood.spawnpart(vec3(500, 500, 600), vec3(0, 0, 0), 1000, 0x60FFFF, 3);
    int r = p->flags & partrotation;
    EXPECT_EQ(r, int(seededrandom(37) & 3));
    EXPECT_EQ((p->flags & partquarter) >> 2, int(seededrandom(0) & 3));
    gameclock += 875; // 255 - 875 * 256 / 1000 = 31, times 4: 124
    blood.step();
    float qu = 0.5f * ((p->flags >> 2) & 1), qv = 0.5f * ((p->flags >> 3) & 1);
    EXPECT_EQ(blood.quads[r].u, qu);
    EXPECT_EQ(blood.quads[r].v, qv + 0.5f);
    EXPECT_EQ(blood.quads[(r + 2) & 3].u, qu + 0.5f);
    EXPECT_EQ(blood.quads[(r + 2) & 3].v, qv);
    EXPECT_EQ(blood.quads[0].colour[0], (0x60 * 124) >> 8);
    EXPECT_EQ(blood.quads[0].colour[1], (0xFF * 124) >> 8);
    EXPECT_EQ(blood.quads[0].colour[3], 255);

    // a tape: linear blend, corners from vertex 0, and only the alpha after the first step
    varenderer<vatapes> &tape = va<vatapes>(slottape);
    tape.spawnpart(vec3(500, 500, 600), vec3(520, 500, 600), 1000, 0xFFC864, 0.5f);
    tape.step();
    EXPECT_EQ(tape.quads[0].u, 0);
    EXPECT_EQ(tape.quads[0].v, 1);
    tape.quads[1].colour[0] = 7;
    gameclock += 500;
    tape.step();
    EXPECT_EQ(tape.quads[1].colour[0], 7);
    EXPECT_EQ(tape.quads[1].colour[3], 127);
}

TEST_F(particletest, underwaterquadsfadebydepthonthefixedpathandtapesdonot)
{
    waterfogpass = true;
    reflectz = 600;
    waterfog = 150;
    varenderer<vaquads> quad("x", typepart, 0, 0);
    varenderer<vatapes> tape("x", typetape, 0, 0);
    quad.prepare(2);
    tape.prepare(2);
    quad.spawnpart(vec3(500, 500, 525), vec3(0, 0, 0), 1000, 0xFFFFFF, 1); // 75 below the water
    quad.spawnpart(vec3(500, 500, 610), vec3(0, 0, 0), 1000, 0xFFFFFF, 1); // above it
    tape.spawnpart(vec3(500, 500, 525), vec3(520, 500, 525), 1000, 0xFFFFFF, 1);
    quad.step();
    tape.step();
    EXPECT_EQ(quad.quads[0].colour[3], 127);
    EXPECT_EQ(quad.quads[4].colour[3], 255);
    EXPECT_EQ(tape.quads[0].colour[3], 255);
    // with shaders the fog does it
    renderpath = pathglsl;
    gameclock++;
    quad.step();
    EXPECT_EQ(quad.quads[0].colour[3], 255);
}

TEST_F(particletest, abandfacesthecameraacrossitsline)
{
    varenderer<vatapes> tape("x", typetape, 0, 0);
    tape.prepare(2);
    // from x 500 to 520, the camera above at 600: the band spreads along y
    tape.spawnpart(vec3(500, 512, 520), vec3(520, 512, 520), 1000, 0xFFFFFF, 0.5f);
    camera.pos = vec3(510, 512, 600);
    tape.step();
    const partvertex *q = tape.quads;
    EXPECT_NEAR(q[0].pos[0], 520, 1e-4); // the destination first
    EXPECT_NEAR(q[1].pos[0], 500, 1e-4);
    EXPECT_NEAR(fabsf(q[1].pos[1] - q[2].pos[1]), 1, 1e-4);
    EXPECT_NEAR(q[1].pos[2], 520, 1e-4);
    // seen along its own line it has no side and draws as a line, never as NaN
    tape.spawnpart(vec3(500, 512, 520), vec3(500, 512, 540), 1000, 0xFFFFFF, 0.5f);
    camera.pos = vec3(500, 512, 600);
    gameclock++;
    tape.step();
    for(int k = 4; k < 8; k++) EXPECT_EQ(tape.quads[k].pos[1], 512);
}

TEST_F(particletest, abloodparticlelandsanddisappearsinthatstep)
{
    emitsplash(3, 1, 100, vec3(512, 512, 530)); // 18 above the floor
    varenderer<vaquads> &blood = va<vaquads>(slotblood);
    ASSERT_EQ(blood.livecount, 1);
    // its collision height: a unit above what the ray straight down meets
    float height = 530 - raycast(vec3(512, 512, 530), vec3(0, 0, -1), 8, rayglass, 0, nullptr) + 1;
    EXPECT_FLOAT_EQ(blood.slots[0].extra.number, height);
    // gravity 2 drops it 18 units after 600 ms; its fades run up to 300 ms, so keep it alive
    blood.slots[0].fade = 5000;
    blood.slots[0].dest = vec3(0, 0, 0);
    gameclock = 1400; // 8 down, still above that height
    blood.step();
    ASSERT_EQ(blood.livecount, 1);
    EXPECT_FLOAT_EQ(blood.slots[0].extra.number, height);
    gameclock = 1600; // on the floor: a decal, and no more colour
    blood.step();
    ASSERT_EQ(blood.livecount, 1);
    for(int k = 0; k < 4; k++) EXPECT_EQ(blood.quads[k].colour[0], 0);
    gameclock++;
    blood.step();
    EXPECT_EQ(blood.livecount, 0);
}
